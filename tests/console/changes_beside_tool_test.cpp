// Console changes while ostrel works on the same controller, mirvane in tmux
// against the emulator's strict mode (a change sent without configuration
// access shows as a fault line in its state), with dulm watching events
// beside them:
// - the create reads the configuration again once it holds the access: the
//   disk the tool took at its question is not written to, and the number
//   the tool took is not chosen;
// - Add RAID 1 Component and Add Hot Fix Drive make the new drive under one
//   access and add it under another, and keep owning the access between
//   the two steps, with or without the firmware's disk change bracket: the
//   tool is refused there in its words;
// - a second step that still fails removes the drive the first one made,
//   and a refused bracket stops the change before anything is made.
#include "beside_tool_session.h"
#include "used_column.h"

namespace tui::testing {
namespace {

const char* const kCreateQuestion = "Do you want to create a Host Drive from the selected disk(s) ?";

class changesBesideToolTest : public besideToolSession {
protected:
    // Starts the console held by `hold`, with dulm beside, on the scenario
    // of logical drive 0 and firmware `profile`, adds disk SCSI-A 1 as the
    // drive's RAID-1 component and waits for the hold.
    void startRaid1Change(const std::string& profile, RequestHold& hold)
    {
        ASSERT_TRUE(hold.ok());
        commandPrefix = "env " + hold.env();
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict(profile, 3, kBaseDrive, 1)));
        ASSERT_NO_FATAL_FAILURE(launch());
        commandPrefix.clear();
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
        ASSERT_TRUE(hold.waitHeld()) << tmux->capture();
    }
};

// The console's create with its question up while the tool makes a drive:
// on the console's own disk the console writes nothing and says why; on
// another disk it makes its drive under the next number.
TEST_F(changesBesideToolTest, CreateReadsItsDisksAndNumberAgainUnderItsAccess)
{
    const struct {
        const char* name;
        const char* keys;    // marks the console's disk in the selection
        const char* marked;  // its marked line
        bool changed;        // the console's disk is no longer free
        const char* after;   // drives afterwards
    } cases[] = {
        {"the tool takes the console's disk", "Down Space", "* SCSI-A 1 ", true, "L0(1) H0 "},
        {"the tool takes the console's number", "Down Down Space", "* SCSI-A 2 ", false, "L0(1) L1(2) H0 H1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4)));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toHostDriveList(false));
        ASSERT_TRUE(tmux->waitFor("   Create new Host Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
        tmux->sendKeys(c.keys);
        ASSERT_TRUE(tmux->waitFor(c.marked)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        tmux->sendKeys("s");
        ASSERT_TRUE(tmux->waitFor(kCreateQuestion)) << tmux->capture();

        const ToolResult tool = RunTool(ToolCreate(1), sim->root());
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        const size_t mark = sim->records().size();
        tmux->sendKeys("y");
        if (c.changed) {
            ASSERT_NO_FATAL_FAILURE(dismiss(kChanged));
            EXPECT_EQ(countFrom(mark, "0x20000002"), 0) << "no device information written";
            EXPECT_EQ(countFrom(mark, "0x0000000E"), 0) << "no drive made";
            EXPECT_EQ(countFrom(mark, "0x00000073"), 1) << "the access given back";
        }
        ASSERT_TRUE(waitGone("SPACE: Select/deselect drive")) << "back at the list\n" << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(" TOOL ")) << tmux->capture();
        EXPECT_FALSE(shows("Error")) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
        EXPECT_EQ(drives(), c.after);
        TearDown();
    }
}

// Add RAID 1 Component, on firmware with the disk change bracket and on
// firmware without one. Held right after its first step gave its access
// back, the console still owns the access: the tool's create on another
// disk is refused in its words and makes nothing, and the console then adds
// its new drive. The owner lock is let go for the first time only once the
// RAID-1 drive is made.
TEST_F(changesBesideToolTest, AddRaid1ComponentKeepsTheAccessBetweenItsSteps)
{
    for (const char* profile : {"new", "middle"}) {
        SCOPED_TRACE(profile);
        {
            RequestHold hold("mirvane", "0x73");
            ASSERT_NO_FATAL_FAILURE(startRaid1Change(profile, hold));
            ASSERT_EQ(sim->keyCount("0x0000000E"), 1) << "held after the first step made the drive";
            const ToolResult tool = RunTool(ToolCreate(2), sim->root());
            EXPECT_EQ(tool.exitCode, 1) << tool.err;
            EXPECT_NE(tool.err.find(kToolRefused), std::string::npos) << tool.err;
            hold.release();
            ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
            EXPECT_FALSE(shows(kRefused)) << tmux->capture();
            EXPECT_EQ(drives(), "L0(0)m L1(1)m ");
            TearDown();
        }
        RequestHold hold("mirvane", RequestHold::OwnerGivenUp{});
        ASSERT_NO_FATAL_FAILURE(startRaid1Change(profile, hold));
        EXPECT_EQ(sim->keyCount("0x00000010"), 1) << "the component attached before the access was let go";
        hold.release();
        ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
        EXPECT_EQ(drives(), "L0(0)m L1(1)m ");
        TearDown();
    }
}

// A read of the new disk's logical drive right after it was made fails (the
// third or the fourth drive information read under the access: the
// commit's or the console's own, after the configuration read's two of
// drive 0): the read's code is said, not a drive too small, and the drive
// made is removed again.
class newDriveUnreadTest : public besideToolSession, public ::testing::WithParamInterface<int> {};

TEST_P(newDriveUnreadTest, AddRaid1ComponentRemovesTheDriveItMade)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kBaseDrive, 1)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
    ASSERT_TRUE(sim->control("status 0 0x07 8 after " + std::to_string(GetParam())));
    ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
    ASSERT_NO_FATAL_FAILURE(dismiss("Controller returned error code"));
    ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
    EXPECT_FALSE(shows("Sorry: The capacity")) << tmux->capture();
    EXPECT_EQ(sim->keyCount("0x0000000F"), 1) << "the drive made removed again";
    EXPECT_EQ(drives(), "L0(0) ");
}

INSTANTIATE_TEST_SUITE_P(Reads, newDriveUnreadTest, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "Read" + std::to_string(i.param); });

// The second step fails although the console kept the access: the drive
// the first step made is removed again.
TEST_F(changesBesideToolTest, AddRaid1ComponentRemovesItsDriveWhenTheSecondStepFails)
{
    const struct {
        const char* name;
        const char* fault;  // emulator control line before the change
        const char* shown;  // the console's message
    } cases[] = {
        {"the second access refused", "status 0 0x72 6 after 2", kRefused},
        {"the mirror refused", "status 0 0x10 6", "Controller returned error code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kBaseDrive, 1)));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_TRUE(sim->control(c.fault)) << c.fault;
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
        ASSERT_NO_FATAL_FAILURE(dismiss(c.shown));
        ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
        EXPECT_EQ(sim->keyCount("0x0000000E"), 1) << "one drive made";
        EXPECT_EQ(sim->keyCount("0x0000000F"), 1) << "and removed";
        EXPECT_EQ(drives(), "L0(0) ");
        TearDown();
    }
}

// The second step fails after its mirror request made the RAID-1 drive (its
// name write refused): the clean-up reads the configuration again, finds
// the new drive a component of that RAID-1 drive, leaves it there and says
// so; the console's list then shows the RAID-1 drive building on the disks
// the tool's status shows used.
TEST_F(changesBesideToolTest, AddRaid1ComponentKeepsADriveItsFailedStepMadeAComponent)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, kBaseDrive, 1)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
    ASSERT_TRUE(sim->control("status 0 0x08 6"));
    ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
    ASSERT_NO_FATAL_FAILURE(dismiss("Controller returned error code"));
    ASSERT_NO_FATAL_FAILURE(dismiss("Drive 1, made for this change, has not been removed:"));
    ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
    EXPECT_EQ(sim->keyCount("0x00000010"), 1) << "the RAID-1 drive made";
    EXPECT_EQ(sim->keyCount("0x0000000F"), 0) << "its component not deleted";
    EXPECT_EQ(drives(), "L0(0)m L1(1)m ");
    EXPECT_EQ(UsedColumn(*sim), "Drive 0|Drive 1|Free|Free");
    for (const char* line : {"   0   BASE     build         RW          1024 MB  RAID-1    RAID-1 0",
                             "   1   PD_A001  build         RW          1464 MB  RAID-1    RAID-1 0"})
        EXPECT_TRUE(tmux->waitFor(line)) << tmux->capture();
}

// The controller refuses the disk change bracket, which opens once the
// drive to add is chosen: the change stops in words before it takes any
// access or makes anything.
TEST_F(changesBesideToolTest, RefusedDiskChangeStopsTheChangeBeforeAnythingIsMade)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kBaseDrive, 1)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
    ASSERT_TRUE(sim->control("status 0 0x20026 6"));
    const size_t mark = sim->records().size();
    ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
    ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
    ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
    EXPECT_FALSE(shows(" Select Drive to be added ")) << tmux->capture();
    EXPECT_EQ(countFrom(mark, "0x00020026"), 1);
    EXPECT_EQ(countFrom(mark, "0x00020027"), 0) << "no bracket to end";
    EXPECT_EQ(countFrom(mark, "0x00000072"), 0) << "no access taken";
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
    EXPECT_EQ(drives(), "L0(0) ");
}

// Add Hot Fix Drive asks its type before anything is made: the tool's
// create goes through beside the type menu, and the private hot fix drive
// is then added from the disk the tool left free.
TEST_F(changesBesideToolTest, AddHotFixDriveHoldsNothingAtItsTypeMenu)
{
    for (const char* profile : {"new", "middle"}) {
        SCOPED_TRACE(profile);
        controls = {"hostdrive 0 0 0 2048"};
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict(profile, 5, kRaid5, 3)));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
        tmux->sendKeys("d");
        ASSERT_TRUE(tmux->waitFor(" Choose Type ")) << tmux->capture();

        const ToolResult tool = RunTool(ToolCreate(4), sim->root());
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held";

        tmux->sendKeys("r");
        ASSERT_TRUE(waitGone(" Choose Type ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("SCSI-A 3")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_NO_FATAL_FAILURE(dismiss(kAddQuestion, "y"));
        ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
        expectNoFaultLeft();
        EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L3(4) L4(3)ah H0 H3 ");
        controls.clear();
        TearDown();
    }
}

}  // namespace
}  // namespace tui::testing
