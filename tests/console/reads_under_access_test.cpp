// Console changes built from what they read once they hold the access,
// beside ostrel on the same controller (mirvane in tmux, strict, dulm
// beside):
// - Create new Array Drive retried after a refusal makes its array: the
//   refused try left nothing in the console's lists;
// - Add and Remove RAID 1 Component after another program's create send the
//   number of a drive that is free then, not one the other program took;
// - so do the hot plug of a new disk and the hot replace of a failed array
//   component: the number is chosen once the hot plug has begun.
#include "array_create_steps.h"
#include "beside_tool_session.h"
#include "hot_plug_owner_steps.h"

#include <memory>

namespace tui::testing {
namespace {

// RAID-1 drive 0 of logical drives 0 and 1 on disks 0 and 1.
const std::string kMirror = R"(, "logicalDrives": [{"number": 0, "name": "BASE", "members": [[0, 0]]}, {"number": 1,
  "members": [[0, 1]]}], "mirrors": [{"drives": [0, 1]}])";

class readsUnderAccessTest : public besideToolSession {};

// The first try meets the tool holding the access and is refused; the
// second, in the same console, makes the array over the three drives, each
// of which carried a host drive (numbered apart from the drives, so that
// none is asked about as the first host drive), and its own host drive.
TEST_F(readsUnderAccessTest, CreateNewArrayDriveRetriedAfterARefusalMakesTheArray)
{
    controls = {"hostdrive 0 0 10 2048", "hostdrive 0 1 11 2048", "hostdrive 0 2 12 2048"};
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, kThreeDrives)));
    controls.clear();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toArrayList());
    {
        RequestHold hold("ostrel", "0x72");
        ASSERT_TRUE(hold.ok());
        const auto tool = std::make_unique<ToolChild>(ToolCreate(3), sim->root(), 0, hold.vars());
        ASSERT_TRUE(hold.waitHeld());
        ASSERT_TRUE(tmux->waitFor("   Create new Array Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        const size_t mark = sim->records().size();
        ASSERT_NO_FATAL_FAILURE(CreateRaid5OfFirstThree(*tmux));
        ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
        EXPECT_EQ(countFrom(mark, "0x10010004"), 0) << "nothing released";
        hold.release();
        const ToolResult r = tool->finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    tmux->sendKeys("End Enter");
    ASSERT_NO_FATAL_FAILURE(CreateRaid5OfFirstThree(*tmux));
    ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L13(3) H0 H13 ");
}

// The tool makes a drive on disk 2 while the console shows the base
// drive's menu; the console's new drive on disk 1 takes the next number,
// and the tool's drive stays as it made it.
TEST_F(readsUnderAccessTest, AddRaid1ComponentAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kBaseDrive, 1)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toBaseDriveMenu());
    const ToolResult tool = RunTool(ToolCreate(2), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(drives(), "L0(0) L1(2) H1 ");
    tmux->sendKeys("a");
    ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
    ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(drives(), "L0(0)m L2(1)m L1(2) H1 ");
}

// The tool makes a drive on disk 2 while the console shows the RAID-1
// drive's menu; the component is split off under the next free number
// (and deleted, as the removal does), the tool's drive stays.
TEST_F(readsUnderAccessTest, RemoveRaid1ComponentAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kMirror)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toArrayList());
    ASSERT_TRUE(tmux->waitFor("RAID-1")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
    const ToolResult tool = RunTool(ToolCreate(2), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(drives(), "L0(0)m L1(1)m L2(2) H2 ");
    tmux->sendKeys("m");
    ASSERT_TRUE(tmux->waitFor(" Select Drive to be removed ")) << tmux->capture();
    tmux->sendKeys("Down Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you really want to remove", "y"));
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), "L0(0) L2(2) H2 ");
}

// The tool makes a drive on disk 1 while the console shows the physical
// drives; the console's hot plug of a disk at ID 3 then initialises it
// under a number free at that time, and the tool's drive stays.
TEST_F(readsUnderAccessTest, HotPlugAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(kOwnerMachine));
    ASSERT_NO_FATAL_FAILURE(launch("-LOCK"));
    tmux->resize(80, 40);
    ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
    const ToolResult tool = RunTool(ToolCreate(1), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(drives(), "L0(0) L1(1) H1 ");
    ASSERT_NO_FATAL_FAILURE(HotPlugId3(*tmux, kPlugInId3));
    ASSERT_NO_FATAL_FAILURE(PlugInAndUseId3(*tmux, *sim));
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(drives(), "L0(0) L1(1) H1 ");
}

// The tool makes a drive on disk 3 while the repair assistant lists the
// failed RAID 5; the hot replace of its failed component then gives the
// new disk a number free at that time, and the tool's drive stays.
TEST_F(readsUnderAccessTest, HotReplaceAfterAnotherProgramsCreate)
{
    controls = {"hostdrive 0 0 0 2048", "fail 0 0 1"};
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, kRaid5)));
    controls.clear();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
    tmux->sendKeys("Down Down Down Down Down Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("Press any key."));
    ASSERT_TRUE(tmux->waitFor(" Select Drive to repair ")) << tmux->capture();
    const ToolResult tool = RunTool(ToolCreate(3), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L3(3) H0 H3 ");
    tmux->sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("which belongs to Logical Drive 1", "y"));
    ASSERT_TRUE(tmux->waitFor("Press any key after hot plug.")) << tmux->capture();
    ASSERT_TRUE(sim->control("pull 0 0 1"));
    ASSERT_TRUE(sim->control("insert 0 0 1"));
    tmux->sendKeys("x");
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to add this disk to the Array? (Y/N)", "y"));
    ASSERT_TRUE(tmux->waitFor(" Advanced Setup ")) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), "L0(0)a L2(2)a L3(3) L4(1)a H0 H3 ");
}

}  // namespace
}  // namespace tui::testing
