// No console change keeps other programs out while it waits on a person
// (mirvane in tmux, strict, dulm beside, ostrel as the other program):
// - a question a change can ask before its first step is asked there, and
//   a message that ends a change shows once the change has given back
//   everything it held: the tool's create goes through beside each;
// - a refused abort of a parity verify is said, and the window goes on
//   with the verify, which runs on;
// - after a conversion that stopped between its passes, the list shows the
//   type the controller has;
// - a change of one request goes to the drive the list showed, never to
//   another drive that took its number meanwhile.
#include "beside_tool_session.h"

namespace tui::testing {
namespace {

const char* const kVerifyHint = " ESC: Close Window, A: Abort Parity Verify ";

// A RAID 0 over logical drives 0 and 1 on disks 0 and 1.
const std::string kRaid0 = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}], "arrays": [{"type": 0, "drives": [0, 1]}])";

// The RAID 5 of kRaid5 with logical drive 3 on disk 3 as its private hot fix drive.
const std::string kRaid5HotFix = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]}], "arrays": [{"type": 5,
  "drives": [0, 1, 2], "hotFixes": [3]}])";

class holdsBesideToolTest : public besideToolSession {
public:
    // While the console waits on the person: the tool's create of a host
    // drive on SCSI-A `target` goes through, and nothing is held.
    void expectToolGoesThrough(int target)
    {
        const ToolResult tool = RunTool(ToolCreate(target), sim->root());
        EXPECT_EQ(tool.exitCode, 0) << tool.err;
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held while the console waits";
    }

    // The ways to one wait of a change, each from the console's start.

    // Change RAID type of a RAID 0 to RAID 5: its question.
    void toConversionQuestion()
    {
        ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-0"));
        tmux->sendKeys("x");
        ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
        tmux->sendKeys("c");
        ASSERT_TRUE(tmux->waitFor(" Choose Type ")) << tmux->capture();
        tmux->sendKeys("5");
    }
    // Add hard disk to array of the RAID 5 with disk 3, whose start the
    // controller refuses.
    void toRefusedExpansion()
    {
        ASSERT_TRUE(sim->control("status 0 0x1000002A 8"));
        ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-5"));
        ASSERT_NO_FATAL_FAILURE(addDisk3());
    }
    // Create new Logical Drive of disk 1, which the tool takes while the
    // question is up.
    void toCreatedLogicalDriveChanged()
    {
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
        tmux->sendKeys("End Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("SCSI-A 1")) << tmux->capture();
        tmux->sendKeys("Down Space");
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Do you want to create a SINGLE Drive")) << tmux->capture();
        const ToolResult tool = RunTool(ToolCreate(1), sim->root());
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        tmux->sendKeys("y");
    }
    // Remove RAID 1 Component of the RAID-1 drive, whose host drive the tool
    // deletes (and with it the RAID-1 drive) while the question is up.
    void toRemovedComponentChanged()
    {
        ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-1"));
        tmux->sendKeys("m");
        ASSERT_TRUE(tmux->waitFor(" Select Drive to be removed ")) << tmux->capture();
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(tmux->waitFor("Do you really want to remove")) << tmux->capture();
        const ToolResult tool = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:0"}, sim->root());
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        tmux->sendKeys("y");
    }
    // Remove Hot Fix Drive of the RAID 5, whose host drive the tool deletes
    // (and with it the array) while the question is up.
    void toRemovedHotFixChanged()
    {
        ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-5"));
        tmux->sendKeys("o");
        ASSERT_TRUE(tmux->waitFor(" Select Hot Fix Drive ")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Do you really want to remove")) << tmux->capture();
        const ToolResult tool = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:0"}, sim->root());
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        tmux->sendKeys("y");
    }
};

// One wait of a change: the scenario (with host drive 0 on drive 0 when it
// has drives), the way to the wait, what it shows, how it is answered, the
// disk the tool's create takes beside it, and the drives once it is
// answered.
struct ChangeWait {
    const char* name;
    std::string scenario;
    bool hostDrive0;
    void (holdsBesideToolTest::*reach)();
    const char* shown;
    const char* answer;
    int toolDisk;
    const char* after;
};

// The case's name, in place of its bytes.
void PrintTo(const ChangeWait& wait, std::ostream* out)
{
    *out << wait.name;
}

class changeWaitTest : public holdsBesideToolTest, public ::testing::WithParamInterface<ChangeWait> {};

TEST_P(changeWaitTest, HoldsNothing)
{
    const ChangeWait& k = GetParam();
    std::vector<std::string> lines;
    if (k.hostDrive0)
        lines.push_back("hostdrive 0 0 0 2048");
    ASSERT_NO_FATAL_FAILURE(startWithService(lines, k.scenario));
    ASSERT_NO_FATAL_FAILURE((this->*k.reach)());
    ASSERT_TRUE(tmux->waitFor(k.shown)) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(expectToolGoesThrough(k.toolDisk));
    ASSERT_NO_FATAL_FAILURE(dismiss(k.shown, k.answer));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), k.after);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, changeWaitTest,
    ::testing::Values(
        // The question comes before the parity drive is made; No makes nothing.
        ChangeWait{"ConversionQuestion", Strict("new", 4, kRaid0, 2), true, &holdsBesideToolTest::toConversionQuestion,
                   kExpandQuestion, "n", 3, "L0(0)a L1(1)a L2(3) H0 H2 "},
        // The refused start is said once the drive made for it is removed
        // again and the owner lock the expansion kept is given up.
        ChangeWait{"RefusedExpansionStart", Strict("new", 5, kRaid5, 3), true, &holdsBesideToolTest::toRefusedExpansion,
                   "Controller returned error code", "x", 4, "L0(0)a L1(1)a L2(2)a L3(4) H0 H3 "},
        // The changed configuration is said once the whole configuration's
        // access is given back.
        ChangeWait{"CreateNewLogicalDriveChanged", Strict("new", 3), false,
                   &holdsBesideToolTest::toCreatedLogicalDriveChanged, kChanged, "x", 2, "L0(1) L1(2) H0 H1 "},
        // ... once the disk change bracket is closed.
        ChangeWait{"RemoveRaid1ComponentChanged", Strict("new", 3, kMirror), true,
                   &holdsBesideToolTest::toRemovedComponentChanged, kChanged, "x", 2, "L0(2) H0 "},
        ChangeWait{"RemoveHotFixDriveChanged", Strict("new", 5, kRaid5HotFix), true,
                   &holdsBesideToolTest::toRemovedHotFixChanged, kChanged, "x", 4, "L0(4) H0 "}),
    [](const ::testing::TestParamInfo<ChangeWait>& info) { return std::string(info.param.name); });

// A RAID 5 verifying while the tool holds the access (held right after its
// lock): A in the verify window is refused and said, not reported as an
// abort; the window goes on with the verify, which runs on, and A aborts it
// once the tool is done.
TEST_F(holdsBesideToolTest, RefusedVerifyAbortIsSaidAndTheVerifyGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048", "progress step 1"}, Strict("new", 4, kRaid5)));
    ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-5"));
    tmux->sendKeys("i");
    ASSERT_TRUE(tmux->waitFor(kVerifyHint)) << tmux->capture();
    {
        RequestHold hold("ostrel", "0x72");
        ASSERT_TRUE(hold.ok());
        const auto tool = std::make_unique<ToolChild>(ToolCreate(3), sim->root(), 0, hold.vars());
        ASSERT_TRUE(hold.waitHeld());
        tmux->sendKeys("a");
        ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
        ASSERT_TRUE(tmux->waitFor(kVerifyHint)) << "the window goes on\n" << tmux->capture();
        EXPECT_FALSE(shows("Parity Verify aborted")) << tmux->capture();
        hold.release();
        const ToolResult r = tool->finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // The verify ran on: A now aborts it.
    tmux->sendKeys("a");
    ASSERT_NO_FATAL_FAILURE(dismiss("Parity Verify aborted !"));
    ASSERT_TRUE(waitGone(kVerifyHint)) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
    expectNoFaultLeft();
}

// RAID 0 to RAID 5 whose second pass the controller refuses: the first
// pass made the array RAID 4, and the lists show it so.
TEST_F(holdsBesideToolTest, RefusedSecondPassLeavesTheListShowingTheArrayAsTheControllerHasIt)
{
    // The first pass writes the array's record, the second is started.
    ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048", "progress step 50", "status 0 0x1000002A 8"},
                                             Strict("new", 3, kRaid0, 2)));
    ASSERT_NO_FATAL_FAILURE(toConversionQuestion());
    ASSERT_NO_FATAL_FAILURE(dismiss(kExpandQuestion, "y"));
    ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("SCSI-A 2")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("Controller returned error code", "x", 60000));
    ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(" Expand ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone("Build/Rebuild Progress")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("RAID-4")) << tmux->capture();
    EXPECT_FALSE(shows("RAID-0")) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a H0 ");
}

// The console at host drive 0's menu; the tool deletes host drive 0 and
// makes a drive that takes the number again. Change Drive Name renames
// nothing: the drive under the number is not the one listed, which is said
// once the access is given back; the tool's drive keeps its name.
TEST_F(holdsBesideToolTest, HostDriveRenameAfterAnotherProgramsDeleteAndCreate)
{
    ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048"}, Strict("new", 3, kBaseDrive)));
    ASSERT_NO_FATAL_FAILURE(toHostDriveList(true));
    ASSERT_TRUE(tmux->waitFor("   0   HOST_0 ")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("Change Drive Name")) << tmux->capture();
    const ToolResult removed = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:0"}, sim->root());
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    const ToolResult made = RunTool(ToolCreate(1), sim->root());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ToolResult before = RunTool({"-s", "-CTR:0"}, sim->root());
    ASSERT_NE(before.out.find("0\tTOOL\t"), std::string::npos) << "the tool's drive took number 0\n" << before.out;
    const size_t mark = sim->records().size();
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor("Name: ")) << tmux->capture();
    typeInput("NEWNAME");
    ASSERT_TRUE(tmux->waitFor(kChanged)) << tmux->capture();
    EXPECT_EQ(countFrom(mark, "0x10010003"), 0) << "no table written";
    ASSERT_NO_FATAL_FAILURE(expectToolGoesThrough(2));
    ASSERT_NO_FATAL_FAILURE(dismiss(kChanged));
    const ToolResult after = RunTool({"-s", "-CTR:0"}, sim->root());
    EXPECT_NE(after.out.find("0\tTOOL\t"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("NEWNAME"), std::string::npos) << after.out;
    expectNoFaultLeft();
}

// Add RAID 1 Component through its hot plug line, the access to name the
// new disk's drive refused: the refusal is said (once the change holds
// nothing), the drive is left unnamed, and the component is still added.
TEST_F(holdsBesideToolTest, RefusedNameOfAHotPluggedDiskIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 1, kBaseDrive)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toPluggedRaid1Disk());
    // The next lock once the hot plug has begun is the name's.
    ASSERT_TRUE(sim->control("status 0 0x72 6"));
    tmux->sendKeys("y");
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to use this disk? (Y/N)", "y"));
    ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_EQ(sim->keyCount("0x8000000F"), 0) << "no name sent";
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)m L1(3)m ");
}

}  // namespace
}  // namespace tui::testing
