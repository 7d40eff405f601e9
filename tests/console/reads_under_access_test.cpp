// Console changes built from what they read once they hold the access,
// beside ostrel on the same controller (mirvane in tmux, strict, dulm
// beside):
// - Create new Array Drive retried after a refusal makes its array: the
//   refused try left nothing in the console's lists; under its first access
//   it reads the chosen drives again;
// - Add and Remove RAID 1 Component after another program's create send the
//   number of a drive that is free then, not one the other program took;
// - so do the hot plug of a new disk and the hot replace of a failed array
//   component or hot fix drive (the number is chosen once the hot plug has
//   begun), Create
//   new Logical Drive, and an array's expansion by new disks, its growth
//   into free space and the host drive its size repair splits off;
// - an expansion keeps the access between making its new drives and
//   starting, and one that does not start leaves no drive made for it; the
//   conversion of a RAID 0 of RAID-1 drives to RAID 10 is made under the
//   array's access;
// - Remove Hot Fix Drive names the drive it removes from a read made under
//   its access.
#include "array_create_steps.h"
#include "beside_tool_session.h"
#include "hot_plug_owner_steps.h"

#include <memory>

#include "host_drive.h"

namespace tui::testing {
namespace {

// The tool's RAID 0 of disks 0 and 1, which leaves room on them to grow into.
const Args kToolRaid0 = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1", "-RAID:0", "-SIZE:500", "-NAME:ARR"};

class readsUnderAccessTest : public besideToolSession {
protected:
    // The RAID 5 of kRaid5 with its host drive 0 on a strict controller of
    // `disks` disks (those from 3 on larger), dulm beside, and the console
    // (its command line after `prefix`) at the RAID 5's menu.
    void toRaid5Menu(int disks, const std::string& prefix = "")
    {
        commandPrefix = prefix;
        ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048"}, Strict("new", disks, kRaid5, 3)));
        commandPrefix.clear();
        ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-5"));
    }
};

// The first try meets the tool holding the access and is refused, which is
// said once the console holds nothing (another create of the tool goes
// through beside it); the second, in the same console, makes the array over
// the three drives, each of which carried a host drive (numbered apart from
// the drives, so that none is asked about as the first host drive), and its
// own host drive.
TEST_F(readsUnderAccessTest, CreateNewArrayDriveRetriedAfterARefusalMakesTheArray)
{
    ASSERT_NO_FATAL_FAILURE(startWithService(kThreeHostDrives, Strict("new", 5, kThreeDrives)));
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
        ASSERT_TRUE(tmux->waitFor(kRefused)) << tmux->capture();
        EXPECT_EQ(countFrom(mark, "0x10010004"), 0) << "nothing released";
        hold.release();
        const ToolResult r = tool->finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ToolResult beside = RunTool(ToolCreate(4), sim->root());
        EXPECT_EQ(beside.exitCode, 0) << "nothing held while the refusal is said\n" << beside.err;
        ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
    }
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    tmux->sendKeys("End Enter");
    ASSERT_NO_FATAL_FAILURE(CreateRaid5OfFirstThree(*tmux));
    ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L13(3) L14(4) H0 H13 H14 ");
}

// The tool deletes one of the chosen drives (with its host drive) while the
// console asks its question: under its first access the console reads the
// chosen drives again, releases nothing and says why, once it holds
// nothing (the tool's create goes through beside the message).
TEST_F(readsUnderAccessTest, CreateNewArrayDriveReadsItsChosenDrivesAgain)
{
    ASSERT_NO_FATAL_FAILURE(startWithService(kThreeHostDrives, Strict("new", 4, kThreeDrives)));
    ASSERT_NO_FATAL_FAILURE(toArrayList());
    ASSERT_TRUE(tmux->waitFor("   Create new Array Drive")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(ChooseRaid5OfFirstThree(*tmux));
    ASSERT_TRUE(tmux->waitFor("Do you want to create a Array Drive")) << tmux->capture();
    const ToolResult tool = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:11"}, sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    const size_t mark = sim->records().size();
    tmux->sendKeys("y");
    ASSERT_TRUE(tmux->waitFor(kChanged)) << tmux->capture();
    EXPECT_EQ(countFrom(mark, "0x10010004"), 0) << "nothing released";
    EXPECT_EQ(countFrom(mark, "0x10000010"), 0) << "no array made";
    const ToolResult beside = RunTool(ToolCreate(3), sim->root());
    EXPECT_EQ(beside.exitCode, 0) << "nothing held while the change is said\n" << beside.err;
    ASSERT_NO_FATAL_FAILURE(dismiss(kChanged));
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), "L0(0) L2(2) L13(3) H10 H12 H13 ");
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
    expectNoFaultLeft();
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
    ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048", "fail 0 0 1"}, Strict("new", 4, kRaid5)));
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
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L2(2)a L3(3) L4(1)a H0 H3 ");
}

// The tool makes a drive on disk 4 while the repair assistant lists the
// RAID 5 whose private hot fix drive's disk is gone; the hot replace makes
// the new disk a drive under a number free at that time and adds it as the
// array's private hot fix drive, and the tool's drive stays.
TEST_F(readsUnderAccessTest, HotFixByHotPlugAfterAnotherProgramsCreate)
{
    const std::string failedHotFix = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]}], "arrays": [{"type": 5,
  "drives": [0, 1, 2], "hotFixes": [3], "state": "fail"}])";
    ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048", "pull 0 0 3"}, Strict("new", 5, failedHotFix)));
    ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
    tmux->sendKeys("Down Down Down Down Down Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("Press any key."));
    ASSERT_TRUE(tmux->waitFor(" Select Drive to repair ")) << tmux->capture();
    const ToolResult tool = RunTool(ToolCreate(4), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    tmux->sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("which belongs to Logical Drive 3 failed.", "y"));
    // The targets: the disk the console still lists as free (ID 4), then
    // the free IDs, the hot fix drive's ID 3 first.
    ASSERT_TRUE(tmux->waitFor("Channel: SCSI-A  ID: 3 ")) << tmux->capture();
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor("ID 3 will be replaced.")) << tmux->capture();
    ASSERT_TRUE(sim->control("insert 0 0 3"));
    tmux->sendKeys("x");
    ASSERT_TRUE(waitGone("Press any key after hot plug.")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor(" Select Drive to repair ")) << "the array itself still to repair\n" << tmux->capture();
    expectNoFaultLeft();
    // Drive 5 on the new disk is the array's private hot fix drive (beside
    // the lost one, which names the same place).
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L3(3)ah L4(4) L5(3)ah H0 H4 ");
}

// Create new Logical Drive with its question up while the tool makes a drive:
// on the console's own disk the console makes nothing and says why; on
// another disk it makes its drive under the next number.
TEST_F(readsUnderAccessTest, CreateNewLogicalDriveAfterAnotherProgramsCreate)
{
    const struct {
        const char* name;
        const char* keys;  // marks the console's disk
        bool changed;      // the console's disk is no longer free
        const char* after;
    } cases[] = {
        {"the tool takes the console's disk", "Down Space", true, "L0(1) H0 "},
        {"the tool takes the console's number", "Down Down Space", false, "L0(1) L1(2) H0 H1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4)));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
        tmux->sendKeys("End Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        tmux->sendKeys(c.keys);
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Do you want to create a SINGLE Drive")) << tmux->capture();
        const ToolResult tool = RunTool(ToolCreate(1), sim->root());
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        const size_t mark = sim->records().size();
        tmux->sendKeys("y");
        if (c.changed) {
            ASSERT_NO_FATAL_FAILURE(dismiss("The configuration has been changed by another program."));
            EXPECT_EQ(countFrom(mark, "0x0000000E"), 0) << "no drive made";
        } else {
            ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
        }
        ASSERT_TRUE(waitGone(" Select Physical Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
        expectNoFaultLeft();
        EXPECT_EQ(drives(), c.after);
        TearDown();
    }
}

// The tool makes a drive on disk 4 while the console shows the RAID 5's
// menu; the console's expansion by disk 3 makes its new drive under the
// next number and adds it.
TEST_F(readsUnderAccessTest, AddHardDiskToArrayAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(toRaid5Menu(5));
    const ToolResult tool = RunTool(ToolCreate(4), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    ASSERT_NO_FATAL_FAILURE(addDisk3());
    ASSERT_TRUE(tmux->waitFor("Pass 1/1")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone("Pass 1/1")) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L3(4) L4(3) H0 H3 ");
}

// The expansion makes its new drive under one access and starts under
// another: the owner lock is let go for the first time once the expansion
// has started (so no other program's change lands between), and before its
// watch, which holds no access.
TEST_F(readsUnderAccessTest, ExpansionKeepsTheAccessBetweenItsSteps)
{
    RequestHold hold("mirvane", RequestHold::OwnerGivenUp{});
    ASSERT_TRUE(hold.ok());
    ASSERT_NO_FATAL_FAILURE(toRaid5Menu(5, "env " + hold.env()));
    ASSERT_NO_FATAL_FAILURE(addDisk3());
    ASSERT_TRUE(hold.waitHeld()) << tmux->capture();
    EXPECT_EQ(sim->keyCount("0x0000000E"), 1) << "the new drive made";
    EXPECT_EQ(sim->keyCount("0x1000002A"), 1) << "and the expansion started before the owner lock was let go";
    hold.release();
    ASSERT_TRUE(tmux->waitFor("Pass 1/1")) << "the watch comes after\n" << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone("Pass 1/1")) << tmux->capture();
    expectNoFaultLeft();
}

// The controller refuses the expansion's start: the drive made for it is
// removed again, and nothing is held.
TEST_F(readsUnderAccessTest, ExpansionThatDoesNotStartRemovesItsNewDrive)
{
    ASSERT_NO_FATAL_FAILURE(toRaid5Menu(4));
    ASSERT_TRUE(sim->control("status 0 0x1000002a 6"));
    ASSERT_NO_FATAL_FAILURE(addDisk3());
    ASSERT_NO_FATAL_FAILURE(dismiss("Controller returned error code"));
    ASSERT_TRUE(waitKeyCount("0x0000000F", 1)) << "the new drive removed";
    ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
    EXPECT_EQ(sim->keyCount("0x0000000E"), 1) << "one drive made";
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a H0 ");
}

// The tool makes a drive on disk 2 while the console shows its RAID 0's
// menu; growing the array into its free space adds a host drive under the
// next free number.
TEST_F(readsUnderAccessTest, GrowingIntoFreeSpaceAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4)));
    const ToolResult array = RunTool(kToolRaid0, sim->root());
    ASSERT_EQ(array.exitCode, 0) << array.err;
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-0"));
    const ToolResult tool = RunTool(ToolCreate(2), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    tmux->sendKeys("x");
    ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
    tmux->sendKeys("u");
    ASSERT_NO_FATAL_FAILURE(dismiss(kExpandQuestion, "y"));
    ASSERT_NO_FATAL_FAILURE(dismiss("merge the"));
    ASSERT_TRUE(waitGone(" Expand ")) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2) H0 H2 H3 ");
}

// The hidden host drive size repair (F9 under -ARRAYRESIZE) of a RAID 0
// whose host drive leaves room: the tool makes a drive meanwhile, and the
// host drive split off takes the next free number, made under the array's
// access. (Firmware without a reserved area in front of the host drives.)
TEST_F(readsUnderAccessTest, HostDriveSizeRepairAfterAnotherProgramsCreate)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("middle", 4)));
    const ToolResult array = RunTool(kToolRaid0, sim->root());
    ASSERT_EQ(array.exitCode, 0) << array.err;
    {
        ModelController model(*sim);
        CController* c = model.controller();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->EnterDriveMaintenance(0), 1);
        CHostDrive host = c->hostDrives[c->FindHostDrive(0)];
        EXPECT_EQ(host.SetSize(host.entry.sectors / 2, 0), 1) << std::hex << host.error;
        c->LeaveDriveMaintenance(0);
    }
    ASSERT_NO_FATAL_FAILURE(launch("-ARRAYRESIZE"));
    ASSERT_NO_FATAL_FAILURE(toArrayList());
    ASSERT_TRUE(tmux->waitFor("RAID-0")) << tmux->capture();
    const ToolResult tool = RunTool(ToolCreate(2), sim->root());
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    tmux->sendKeys("F9");
    ASSERT_NO_FATAL_FAILURE(dismiss("Inconsistent Host Drive size detected."));
    ASSERT_TRUE(tmux->waitFor(" Fix Host Drive size ")) << tmux->capture();
    tmux->sendKeys("Down Enter");
    ASSERT_NO_FATAL_FAILURE(dismiss("Host Drive table will be changed.", "y"));
    ASSERT_TRUE(waitGone(" Fix Host Drive size ")) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2) H0 H2 H3 ");
}

// Add RAID 1 Component of a RAID 0 whose components are RAID-1 drives, left
// at its slot list; the conversion to RAID 10 it then offers is made under
// the array's access: the strict emulator notes no fault.
TEST_F(readsUnderAccessTest, ConversionToRaid10IsMadeUnderTheArraysAccess)
{
    const std::string raid0 = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]}], "arrays": [{"type": 0,
  "drives": [0, 2]}])";
    controls = {"hostdrive 0 0 0 2048"};
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, raid0)));
    controls.clear();
    {
        // Drives 1 and 3 made RAID-1 components of the array's components.
        ModelController model(*sim);
        CController* c = model.controller();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->EnterDriveMaintenance(-1), 1);
        for (const int pair : {0, 2}) {
            CLogDrive master = c->logDrives[c->FindLogicalDrive(pair)];
            master.AddPendingComponent(c->FindLogicalDrive(pair + 1));
            EXPECT_EQ(master.MakeMirror(0), 1) << std::hex << master.error;
        }
        c->LeaveDriveMaintenance(-1);
    }
    EXPECT_EQ(drives(), "L0(0)ma L1(1)m L2(2)ma L3(3)m H0 ");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toArrayMenu("RAID-0"));
    tmux->sendKeys("a");
    ASSERT_TRUE(tmux->waitFor(" Select RAID 1 Master ")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_NO_FATAL_FAILURE(dismiss("from RAID 0 to RAID 10", "y"));
    ASSERT_TRUE(waitKeyCount("0x10000030", 1));
    ASSERT_TRUE(waitGone("Build/Rebuild Progress")) << tmux->capture();
    expectNoFaultLeft();
}


// Remove Hot Fix Drive of an array or of a RAID-1 drive whose pool hot fix
// drive (logical drive 3, "POOL", on disk 3) another program removes first.
struct HotFixCarrier {
    const char* name;
    std::string drives;  // the scenario's drives beside the pool hot fix drive
    const char* type;    // the carrier's list line
    const char* after;   // the drives once the pool hot fix drive is gone
};

const HotFixCarrier kHotFixCarriers[] = {
    {"Raid5", R"({"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]}, {"number": 2, "members":
  [[0, 2]]}], "arrays": [{"type": 5, "drives": [0, 1, 2]}])",
     "RAID-5", "L0(0)a L1(1)a L2(2)a "},
    {"Raid1", R"({"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]}], "mirrors": [{"drives": [0,
  1]}])",
     "RAID-1", "L0(0)m L1(1)m "},
};

class removeHotFixTest : public readsUnderAccessTest, public ::testing::WithParamInterface<HotFixCarrier> {};

// Two consoles at Remove Hot Fix Drive of the same drive choose its pool
// hot fix drive; the second removes it first. Under its access the first
// reads the drive again, finds it gone from the pool, sends nothing and
// says why, instead of naming a drive from the list it read before.
TEST_P(removeHotFixTest, ReadsTheChosenDriveAgain)
{
    const HotFixCarrier& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict(
        "new", 4,
        R"(, "logicalDrives": [{"number": 3, "name": "POOL", "poolHotFix": true, "members": [[0, 3]]}, )" + k.drives)));
    const char* const question = "the selected drive ? (Y/N)";
    const auto toQuestion = [&] {
        ASSERT_NO_FATAL_FAILURE(toArrayMenu(k.type));
        tmux->sendKeys("o");
        ASSERT_TRUE(tmux->waitFor("POOL")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(question)) << tmux->capture();
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toQuestion());
    const std::unique_ptr<tmuxSession> first = std::move(tmux);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toQuestion());
    ASSERT_NO_FATAL_FAILURE(dismiss(question, "y"));
    ASSERT_TRUE(waitKeyCount("0x00000061", 1));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_EQ(drives(), k.after);

    const size_t mark = sim->records().size();
    first->sendKeys("y");
    ASSERT_TRUE(first->waitFor("The configuration has been changed by another program.")) << first->capture();
    first->sendKeys("x");
    ASSERT_TRUE(first->waitGone("The configuration has been changed", redrawMs)) << first->capture();
    EXPECT_EQ(first->capture().find("Error"), std::string::npos) << first->capture();
    EXPECT_EQ(countFrom(mark, "0x00000061"), 0) << "the first console sent no removal";
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(drives(), k.after);
}

INSTANTIATE_TEST_SUITE_P(Carriers, removeHotFixTest, ::testing::ValuesIn(kHotFixCarriers),
                         [](const ::testing::TestParamInfo<HotFixCarrier>& i) { return std::string(i.param.name); });
}  // namespace
}  // namespace tui::testing
