// Array drive changes of the console beside ostrel on the same controller,
// mirvane in tmux, strict, dulm beside:
// - the removal of an array that has no host drive takes the whole
//   configuration: beside the tool that owns the access right after making
//   its array it is refused in words and sends nothing; after that tool
//   was killed it clears the lock the tool left and removes the array;
// - Create new Array Drive keeps the access from its first release to its
//   array: the tool is refused between the steps, and the array is made.
#include "array_create_steps.h"
#include "beside_tool_session.h"

#include <signal.h>

#include <memory>

namespace tui::testing {
namespace {

// The tool's RAID 5 of disks 0 to 2.
const Args kToolArray = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-RAID:5", "-NAME:DATA"};

class arrayAccessTest : public besideToolSession {};

TEST_F(arrayAccessTest, RemovingAnArrayWithoutHostDriveTakesTheWholeConfiguration)
{
    const struct {
        const char* name;
        bool killed;        // the tool killed at its hold, else let go after the console's try
        const char* after;  // drives afterwards
    } cases[] = {
        {"beside the tool that owns the access", false, "L0(0)a L1(1)a L2(2)a H0 "},
        {"after the tool was killed there", true, "L0(0) L1(1) L2(2) H0 H1 H2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3)));
        std::unique_ptr<ToolChild> tool;  // outlives the hold, which lets it go before it is collected
        RequestHold hold("ostrel", "0x10000010");
        ASSERT_TRUE(hold.ok());
        tool = std::make_unique<ToolChild>(kToolArray, sim->root(), 0, hold.vars());
        ASSERT_TRUE(hold.waitHeld());
        ASSERT_EQ(sim->state(), "0 lock all\n") << "held just after the tool made its array";
        if (c.killed) {
            ASSERT_EQ(kill(tool->pid(), SIGKILL), 0);
            EXPECT_EQ(tool->finish().signal, SIGKILL);
            hold.ended();
        }
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
        const size_t mark = sim->records().size();
        tmux->sendKeys("r");
        ASSERT_NO_FATAL_FAILURE(dismiss("Do you really want to remove", "y"));
        if (!c.killed) {
            ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
            EXPECT_EQ(countFrom(mark, "0x00000072"), 0) << "no lock sent beside the live owner";
            EXPECT_EQ(countFrom(mark, "0x10000011"), 0) << "nothing removed";
            EXPECT_EQ(countFrom(mark, "0x10010003"), 0) << "no host drive table written";
            EXPECT_EQ(sim->state(), "0 lock all\n") << "the tool's lock stays";
            hold.release();
            const ToolResult r = tool->finish();
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            ASSERT_TRUE(waitGone("Build/Rebuild Progress")) << tmux->capture();
            EXPECT_EQ(countFrom(mark, "0x10000011"), 1) << "the array removed";
        }
        ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
        EXPECT_EQ(drives(), c.after);
        TearDown();
    }
}

// Create new Array Drive beside the tool. Held right after the give-back
// of its first release, the console still owns the access: the tool's
// create on the free disk is refused in its words, and the console then
// makes its array. The owner lock is let go for the first time only once
// the array and its host drive are made.
TEST_F(arrayAccessTest, CreateKeepsTheAccessFromItsFirstReleaseToItsArray)
{
    for (const bool ownerHold : {false, true}) {
        SCOPED_TRACE(ownerHold ? "held where it first lets the owner lock go" : "held after its first release");
        std::unique_ptr<RequestHold> hold = ownerHold
                                                ? std::make_unique<RequestHold>("mirvane", RequestHold::OwnerGivenUp{})
                                                : std::make_unique<RequestHold>("mirvane", "0x73");
        ASSERT_TRUE(hold->ok());
        commandPrefix = "env " + hold->env();
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, kThreeDrives)));
        ASSERT_NO_FATAL_FAILURE(launch());
        commandPrefix.clear();
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        ASSERT_TRUE(tmux->waitFor("   Create new Array Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_NO_FATAL_FAILURE(CreateRaid5OfFirstThree(*tmux));
        if (ownerHold) {
            ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
            ASSERT_TRUE(hold->waitHeld()) << tmux->capture();
            EXPECT_EQ(sim->keyCount("0x10000010"), 1) << "the array made before the owner lock was let go";
            EXPECT_EQ(sim->keyCount("0x10010003"), 1) << "and its host drive";
        } else {
            ASSERT_TRUE(hold->waitHeld()) << tmux->capture();
            EXPECT_EQ(sim->keyCount("0x10000010"), 0) << "held between the steps";
            const ToolResult tool = RunTool(ToolCreate(3), sim->root());
            EXPECT_EQ(tool.exitCode, 1) << tool.err;
            EXPECT_NE(tool.err.find(kToolRefused), std::string::npos) << tool.err;
            hold->release();
            ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
        }
        hold.reset();
        ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
        EXPECT_FALSE(shows(kRefused)) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
        EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a H0 ");
        TearDown();
    }
}

}  // namespace
}  // namespace tui::testing
