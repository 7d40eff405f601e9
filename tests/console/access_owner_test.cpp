// Configuration access has one owner across programs, seen from mirvane in
// tmux against the emulator (strict mode, so that a change made outside
// access is noted): a second console that begins a hot plug where the first
// waits at its plug-in prompt is refused in words and ends nothing of the
// first's, answered or killed; the first's hot plug then goes on. A hot plug
// left by a console that was killed is ended by the next one. A removal or
// a create while a held ostrel owns the access is refused with the
// Maintenance Mode text and takes nothing over; the hold a killed ostrel left behind is
// still given back by the removal's offer to finish Maintenance Mode. The
// delete of a RAID-5 host drive makes its changes inside access.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hot_plug_owner_steps.h"
#include "mirvane_session.h"
#include "request_hold.h"
#include "screen_waits.h"
#include "tool_process.h"

namespace tui::testing {
namespace {

const char* const kBegin = "0x00000020";
const char* const kEnd = "0x00000021";

class accessOwnerTest : public mirvaneSession {
protected:
    void TearDown() override
    {
        first.reset();
        mirvaneSession::TearDown();
    }
    // From the start of the console in `tmux` to its hot plug of SCSI-A ID 3:
    // the plug-in prompt, or the box that comes instead.
    void toHotPlugOfId3(const std::string& expected = kPlugInId3)
    {
        tmux->resize(80, 40);
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        ASSERT_NO_FATAL_FAILURE(HotPlugId3(*tmux, expected));
    }
    // Starts a second console; the first stays in `first`, the new one is `tmux`.
    void launchSecond(const std::string& args)
    {
        first = std::move(tmux);
        ASSERT_NO_FATAL_FAILURE(launch(args));
    }
    std::unique_ptr<tmuxSession> first;
};

TEST_F(accessOwnerTest, SecondConsoleIsRefusedAtTheFirstOnesHotPlug)
{
    ASSERT_NO_FATAL_FAILURE(start("-LOCK", kOwnerMachine));
    ASSERT_NO_FATAL_FAILURE(toHotPlugOfId3());
    ASSERT_EQ(sim->readFileOnceItIs("kzmsim/state", kHotPlugHeld), kHotPlugHeld);

    // Console B, at the same hot plug: refused in words each time; the
    // refusal answered N, then ESC, then the console killed while it shows.
    ASSERT_NO_FATAL_FAILURE(launchSecond("-LOCK"));
    ASSERT_NO_FATAL_FAILURE(toHotPlugOfId3(kHotPlugInProgress));
    EXPECT_FALSE(shows("Error: Could not initiate")) << tmux->capture();
    for (const char* answer : {"n", "Escape"}) {
        ASSERT_NO_FATAL_FAILURE(dismiss(kHotPlugInProgress, answer));
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        EXPECT_EQ(sim->state(), kHotPlugHeld) << answer;
        ASSERT_NO_FATAL_FAILURE(HotPlugId3(*tmux, kHotPlugInProgress));
    }
    ASSERT_NO_FATAL_FAILURE(killConsole());
    EXPECT_EQ(sim->state(), kHotPlugHeld) << "the first console keeps its hot plug and channel lock";
    EXPECT_EQ(ioctlCount(kBegin), 1) << "the second console began nothing";
    EXPECT_EQ(ioctlCount(kEnd), 0) << "and ended nothing";
    EXPECT_EQ(countKey("0x4A07"), 1) << "nor locked or unlocked a channel";

    // Console A's Y then works: the disk plugged in is found and initialised.
    tmux = std::move(first);
    ASSERT_NO_FATAL_FAILURE(PlugInAndUseId3(*tmux, *sim));
    EXPECT_EQ(countKey("0x00000024"), 1);
}

TEST_F(accessOwnerTest, HotPlugLeftByAKilledConsoleIsEndedByTheNext)
{
    ASSERT_NO_FATAL_FAILURE(start("-LOCK", kOwnerMachine));
    ASSERT_NO_FATAL_FAILURE(toHotPlugOfId3());
    ASSERT_NO_FATAL_FAILURE(killConsole());
    ASSERT_EQ(sim->state(), kHotPlugHeld);

    ASSERT_NO_FATAL_FAILURE(launch("-LOCK"));
    ASSERT_NO_FATAL_FAILURE(toHotPlugOfId3());
    // Its begin refused by the controller, the left hot plug ended, begun anew.
    EXPECT_EQ(keysInOrder({kBegin, kEnd}), (std::vector<std::string>{kBegin, kBegin, kEnd, kBegin}));
    EXPECT_EQ(sim->state(), kHotPlugHeld);
    tmux->sendKeys("n");
    ASSERT_TRUE(waitGone(kPlugInId3)) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
}

// The delete of a host drive on a RAID-5 drive sends its table write and
// releases (which name the carrying drive and the drives) inside the lock
// of the host drive: the strict emulator notes no fault.
TEST_F(accessOwnerTest, QuietDeleteOfARaid5HostDriveStaysInsideAccess)
{
    ASSERT_NO_FATAL_FAILURE(mount(R"({"controllers": [{"entry": 0, "strict": true, "channels": [
      {"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}]}]}]})"));
    const ToolResult made = RunTool({"-c", "-CTR:0", "-RAID:5", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-q"}, sim->root());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ToolResult deleted = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:0", "-q"}, sim->root());
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_GT(countKey("0x10010004"), 0);
    EXPECT_EQ(sim->state(), "");
}

// A removal in administrator mode and a create while ostrel, held right
// after its lock of the whole configuration, owns the access; then a
// removal with the tool killed there, its lock left behind.
class besideHeldToolTest : public accessOwnerTest {
protected:
    // Host drive 0 on drive 0, and ostrel's create of a single disk on
    // SCSI-A 1 held right after its lock (0x72).
    void holdTool()
    {
        controls = {"hostdrive 0 0 0 1048576"};
        ASSERT_NO_FATAL_FAILURE(start("-QUENTRAX", kOwnerMachine));
        ASSERT_TRUE(hold.ok());
        tool = std::make_unique<ToolChild>(std::vector<std::string>{"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1", "-q"},
                                           sim->root(), 0, hold.vars());
        ASSERT_TRUE(hold.waitHeld());
        ASSERT_EQ(sim->state(), "0 lock all\n");
    }
    // The console at the removal of host drive 0, M3007 answered Y, with
    // `faults` run once its menu is up.
    void remove(const std::vector<std::string>& faults)
    {
        ASSERT_NO_FATAL_FAILURE(toMainMenu());
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("   0   HOST_0 ")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Host Drive ")) << tmux->capture();
        for (const std::string& line : faults)
            ASSERT_TRUE(sim->control(line)) << line;
        tmux->sendKeys("r");
        ASSERT_NO_FATAL_FAILURE(dismiss("Do you really want to remove", "y"));
    }
    // Kills the held tool. Nothing reads the hold's pipe any more: its mark
    // goes, so that the hold does not wait to let it go.
    void killTool()
    {
        ASSERT_EQ(kill(tool->pid(), SIGKILL), 0);
        tool->finish();
        const std::string var = "KZM_HOLD_DIR=";
        for (const std::string& v : hold.vars())
            if (v.rfind(var, 0) == 0)
                std::filesystem::remove(v.substr(var.size()) + "/held");
    }
    // The access resets (service 9, opcode 6) the emulator served.
    int resets() const
    {
        int n = 0;
        for (const SimRecord& r : sim->records())
            n += r.service == 9 && r.opcode == 6;
        return n;
    }
    // The tool outlives the hold, which lets it go before the tool is collected.
    std::unique_ptr<ToolChild> tool;
    RequestHold hold{"ostrel", "0x72"};
};

TEST_F(besideHeldToolTest, RefusedWhileTheToolOwnsTheAccess)
{
    ASSERT_NO_FATAL_FAILURE(holdTool());
    ASSERT_NO_FATAL_FAILURE(remove({}));
    ASSERT_NO_FATAL_FAILURE(dismiss("Could not enter Maintenance Mode."));
    EXPECT_FALSE(shows("finish Maintenance Mode")) << tmux->capture();
    EXPECT_EQ(sim->state(), "0 lock all\n") << "the tool's lock stays";
    EXPECT_EQ(ioctlCount("0x00000072"), 1) << "the console sent no lock";
    EXPECT_EQ(ioctlCount("0x00000073"), 0) << "nor gave back the tool's";
    EXPECT_EQ(resets(), 0) << "nor reset its access";

    hold.release();
    const ToolResult r = tool->finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "the tool's change made inside its access";
    EXPECT_TRUE(tmux->waitFor("   0   HOST_0 ")) << "nothing removed\n" << tmux->capture();
}

TEST_F(besideHeldToolTest, CreateRefusedWhileTheToolOwnsTheAccess)
{
    ASSERT_NO_FATAL_FAILURE(holdTool());
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("   Create new Host Drive")) << tmux->capture();
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor("SPACE: Select/deselect drive, ENTER: End selection")) << tmux->capture();
    tmux->sendKeys("Space Enter");
    ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
    tmux->sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to create a Host Drive from the selected disk(s) ?", "y"));
    ASSERT_NO_FATAL_FAILURE(dismiss("Could not enter Maintenance Mode."));
    EXPECT_EQ(sim->state(), "0 lock all\n") << "the tool's lock stays";
    EXPECT_EQ(ioctlCount("0x00000072"), 1) << "the console sent no lock, no second try";
    EXPECT_EQ(ioctlCount("0x00000073"), 0) << "and gave nothing back";

    hold.release();
    const ToolResult r = tool->finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
}

TEST_F(besideHeldToolTest, FinishingMaintenanceModeGivesBackTheLockAKilledToolLeft)
{
    ASSERT_NO_FATAL_FAILURE(holdTool());
    ASSERT_NO_FATAL_FAILURE(killTool());
    ASSERT_EQ(sim->state(), "0 lock all\n");
    // The console's lock refused with status 12 twice, so that it offers to finish.
    ASSERT_NO_FATAL_FAILURE(remove({"status 0 0x72 12", "status 0 0x72 12"}));
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to try to finish Maintenance Mode? (Y/N)", "y"));
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "the killed tool's lock given back";
    EXPECT_EQ(resets(), 1);
}

}  // namespace
}  // namespace tui::testing
