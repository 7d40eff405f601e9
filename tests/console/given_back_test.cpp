// A console whose give-back of Maintenance Mode the controller refused owns
// nothing of it any more: mirvane in tmux creates a host drive on a
// controller of the older firmware (Maintenance Mode for the whole
// controller) in the emulator's strict mode, with dulm watching events
// beside it, and its leave (0x0D) answered with status 6. The console goes
// back to its list and stays; what the controller kept is a stale hold, and
// ostrel's create is not refused for the idle console but takes the mode
// over, makes its drive inside it and gives it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "daemon_sandbox.h"
#include "mirvane_session.h"
#include "tool_process.h"

namespace tui::testing {
namespace {

// Controller 0 of the older firmware with two free disks, strict.
const std::string kOldFirmwareTwoDisks = R"({"controllers": [{"entry": 0, "profile": "old", "strict": true,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]}]})";

class givenBackTest : public mirvaneSession {
protected:
    void TearDown() override
    {
        box.reset();  // the service lets go of the emulator before it is unmounted
        mirvaneSession::TearDown();
    }
    // dulm in its sandbox on the mounted emulator, reading events every second.
    void startService()
    {
        box = std::make_unique<DaemonSandbox>();
        box->procRoot = sim->root();
        box->config = "user admin access full\nexecute /bin/true %E\n";
        ASSERT_TRUE(box->start({"-i", "1"}));
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    std::unique_ptr<DaemonSandbox> box;
};

TEST_F(givenBackTest, AnotherProgramIsNotRefusedForAConsoleWhoseGiveBackWasRefused)
{
    ASSERT_NO_FATAL_FAILURE(mount(kOldFirmwareTwoDisks));
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toHostDriveList(false));
    ASSERT_TRUE(tmux->waitFor("   Create new Host Drive")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("SPACE: Select/deselect drive, ENTER: End selection")) << tmux->capture();
    tmux->sendKeys("Space Enter");
    ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
    tmux->sendKeys("s");
    ASSERT_TRUE(tmux->waitFor("Do you want to create a Host Drive from the selected disk(s) ?")) << tmux->capture();
    ASSERT_TRUE(sim->control("status 0 0x0D 6"));
    tmux->sendKeys("y");
    ASSERT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("   0   ")) << tmux->capture();
    ASSERT_TRUE(waitKeyCount("0x0000000D", 1));
    EXPECT_EQ(sim->state(), "0 maintenance\n") << "the controller kept the mode";

    const ToolResult made = RunTool({"-c", "-CTR:0", "-DISKS:SCSI-A-1", "-RAID:S"}, sim->root());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err.find("Could not enter Maintenance Mode"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("INFO: Host Drive #1  created."), std::string::npos) << made.err;
    EXPECT_EQ(sim->state(), "") << "taken over and given back, no change outside access";
    EXPECT_TRUE(shows(" Select Host Drive ")) << "the console lives on at its list\n" << tmux->capture();
}

}  // namespace
}  // namespace tui::testing
