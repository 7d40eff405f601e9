// ostrel beside another program that changes the same controller, in the
// emulator's strict scenario (a change sent without configuration access is
// recorded as a fault). A delete or renumber held between its read of the
// configuration and its access, while another administrator swaps,
// deletes, remakes or adds to the drive, reads it again once it holds the
// access and changes nothing it did not read: it gives the access back,
// says so and ends with 1, and the controller keeps what the other made; a
// create whose disk another create took meanwhile does the same. While
// another program owns the access, access requests are refused unsent and
// the tool says so in its own words.
#include "case_name.h"
#include "expected_texts.h"
#include "model_controller.h"
#include "request_hold.h"
#include "sim_mount.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const std::string kChanged =
    "ERROR: The configuration has been changed by another program. Please check the configuration and try again.\n";
const std::string kSwapWarning =
    "WARNING:Swapping Host Drive Numbers may leave your system in a\n"
    "defective state, especially, if the boot drive position is being changed!\n";

// The same with a RAID-5 array over logical drives 0 to 2 and a free
// logical drive 3 (host drives come with the control line "hostdrive").
const std::string kStrictArray = R"({"controllers": [{"entry": 0, "strict": true,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}],
  "logicalDrives": [{"number": 0, "type": 0, "members": [[0, 0]]}, {"number": 1, "type": 0, "members": [[0, 1]]},
                    {"number": 2, "type": 0, "members": [[0, 2]]}, {"number": 3, "type": 0, "members": [[0, 3]]}],
  "arrays": [{"type": 5, "drives": [0, 1, 2], "name": "DATA"}]}]})";

Args Create(const char* raid, const char* disks, const char* name = nullptr)
{
    Args a = {"-c", "-CTR:0", std::string("-RAID:") + raid, std::string("-DISKS:") + disks, "-q"};
    if (name != nullptr)
        a.push_back(std::string("-NAME:") + name);
    return a;
}

Args Delete(int number)
{
    return {"-d", "-CTR:0", "-HOSTDRIVE:" + std::to_string(number)};
}

Args Swap(int number, int newNumber)
{
    return {"-a", "-CTR:0", "-HOSTDRIVE:" + std::to_string(number), "-SWAPDRIVE:" + std::to_string(newNumber)};
}

// One step of a set-up or of the other administrator: an ostrel run, or a
// control line of the emulator when `control` is set.
struct Step {
    Args tool;
    std::string control = {};
};

struct RecheckCase {
    const char* title;
    std::string scenario;
    std::vector<Step> setup;
    Args held;              // held right after its read of the configuration
    int heldAfter;          // ... the Nth request with heldKey
    std::vector<Step> beside;
    std::string err;
    int code;
    // The host drive list read, or the drive information read (0x07) for a
    // hold inside the read, before it asks for the drive's other records.
    const char* heldKey = "0x10010002";
};

// A case shows as its title in the test's name line.
void PrintTo(const RecheckCase& c, std::ostream* os) { *os << c.title; }

// The tool's status of controller 0.
std::string Status(const SimMount& sim)
{
    return RunTool({"-s", "-CTR:0"}, sim.root()).out;
}

void RunStep(const SimMount& sim, const Step& step)
{
    if (!step.control.empty()) {
        ASSERT_TRUE(sim.control(step.control)) << step.control;
        return;
    }
    const ToolResult r = RunTool(step.tool, sim.root());
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

const std::string kDeleteOneFailed = "INFO: Deleting Host Drive 1 \n" + kChanged + "ERROR: Delete Host Drive #1  failed !\n";
const std::string kDeleteZeroFailed = "INFO: Deleting Host Drive 0 \n" + kChanged + "ERROR: Delete Host Drive #0  failed !\n";

// The delete reads the configuration once (the first list read); the
// renumber reads it for the command and again to find the drive, the create
// to check the command and again to collect the disks (the second).
const RecheckCase kRecheckCases[] = {
    {"host drives 1 and 2 swapped", kStrictFourDisks,
     {{Create("S", "SCSI-A-0,SCSI-A-1,SCSI-A-2")}}, Delete(1), 1,
     {{Swap(1, 2)}}, kDeleteOneFailed, 1},
    {"#0 deleted and a new single drive #0 made on another disk", kStrictFourDisks,
     {{Create("S", "SCSI-A-0")}}, Delete(0), 1,
     {{Delete(0)}, {Create("S", "SCSI-A-1")}}, kDeleteZeroFailed, 1},
    {"a RAID-1 #0 remade under its name on other disks", kStrictFourDisks,
     {{Create("1", "SCSI-A-0,SCSI-A-1", "MIRROR")}}, Delete(0), 1,
     {{Delete(0)}, {Create("1", "SCSI-A-2,SCSI-A-3", "MIRROR")}}, kDeleteZeroFailed, 1},
    {"a RAID-5 #1 renumbered to 7", kStrictFourDisks,
     {{Create("S", "SCSI-A-3")}, {Create("5", "SCSI-A-0,SCSI-A-1,SCSI-A-2")}}, Delete(1), 1,
     {{Swap(1, 7)}}, kDeleteOneFailed, 1},
    {"another host drive put on the array", kStrictArray,
     {{{}, "hostdrive 0 0 0 4096"}}, Delete(0), 1,
     {{{}, "hostdrive 0 0 1 4096"}}, kDeleteZeroFailed, 1},
    {"another drive deleted: this one is still the one read", kStrictFourDisks,
     {{Create("S", "SCSI-A-0,SCSI-A-1,SCSI-A-2")}}, Delete(1), 1,
     {{Delete(2)}}, "INFO: Deleting Host Drive 1 \nINFO: Physical Disk SCSI-A:1 De-initialized.\n", 0},
    {"create: its disk used by another create", kStrictFourDisks,
     {}, {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0,SCSI-A-1"}, 2,
     {{Create("S", "SCSI-A-1")}},
     "INFO: Creating Host Drive. Processing command......\nINFO: Destructive build set.\n" + kChanged, 1},
    {"renumber: the drive to swap with renumbered", kStrictFourDisks,
     {{Create("S", "SCSI-A-0,SCSI-A-1,SCSI-A-2")}}, Swap(1, 2), 2,
     {{Swap(2, 5)}}, kSwapWarning + kChanged + "ERROR: Could not change Host Drive number. \n" + kAssignFailed, 1},
    // Another program deletes a drive while the tool's read is between the
    // drive's information and its other records: the tool reads again and
    // goes on with what is there, as when the delete came before its read.
    {"#0 deleted inside the delete's read", kStrictFourDisks,
     {{Create("S", "SCSI-A-0")}}, Delete(0), 1,
     {{Delete(0)}}, "INFO: Deleting Host Drive 0 \nINFO: Controller has no Host drives. Action Aborted\n", 1, "0x07"},
    {"#0 deleted inside the reset's read: #1 is reset", kStrictFourDisks,
     {{Create("S", "SCSI-A-0,SCSI-A-1")}}, {"-r", "-CTR:0"}, 1,
     {{Delete(0)}}, "INFO: Deleting All (1) Host Drive(s)\nINFO: Deleting Host Drive 1 \n"
     "INFO: Physical Disk SCSI-A:1 De-initialized.\nINFO: Physical Disk SCSI-A:0 De-initialized.\n"
     "INFO: Physical Disk SCSI-A:1 De-initialized.\nINFO: Physical Disk SCSI-A:2 De-initialized.\n"
     "INFO: Physical Disk SCSI-A:3 De-initialized.\n", 0, "0x07"},
};

class Recheck : public ::testing::TestWithParam<RecheckCase> {};

TEST_P(Recheck, ChangesOnlyWhatItRead)
{
    const RecheckCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(c.scenario);
    ASSERT_TRUE(sim.ok());
    for (const Step& step : c.setup)
        ASSERT_NO_FATAL_FAILURE(RunStep(sim, step));
    RequestHold hold("ostrel", c.heldKey, c.heldAfter);
    ASSERT_TRUE(hold.ok());
    ToolChild held(c.held, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    for (const Step& step : c.beside)
        ASSERT_NO_FATAL_FAILURE(RunStep(sim, step));
    const std::string other = Status(sim);
    hold.release();
    const ToolResult r = held.finish();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.code);
    // Nothing held, no change made outside access.
    EXPECT_EQ(sim.state(), "");
    if (c.code != 0) {
        EXPECT_EQ(Status(sim), other);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Recheck, ::testing::ValuesIn(kRecheckCases), CaseName());

// A private hot fix drive that another program gives the array meanwhile
// (through the model, inside its own access) is part of what the delete
// would take along: the delete refuses and the array keeps its hot fix drive.
TEST(RecheckHotFix, AHotFixDriveAddedMeanwhileStopsTheDelete)
{
    SimMount sim(kStrictArray);
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(sim.control("hostdrive 0 0 0 4096"));
    RequestHold hold("ostrel", "0x10010002");
    ASSERT_TRUE(hold.ok());
    ToolChild held(Delete(0), sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    {
        ModelController model(sim);
        CController* c = model.controller();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->EnterDriveMaintenance(-1), 1) << std::hex << c->error;
        CArrayDrive& array = c->arrayDrives[c->FindArrayDrive(0)];
        ASSERT_GE(array.AddPendingComponent(c->FindLogicalDrive(3)), 0);
        EXPECT_EQ(array.AddHotFixDrives(0, 1), 1) << std::hex << array.error;
        c->LeaveDriveMaintenance(-1);
    }
    const std::string other = Status(sim);
    hold.release();
    const ToolResult r = held.finish();
    EXPECT_EQ(r.err, kDeleteZeroFailed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(Status(sim), other);
}

const std::string kCreating = "INFO: Creating Host Drive. Processing command......\nINFO: Destructive build set.\n";
const std::string kCreateRefused = kCreating + "ERROR:Could not enter Maintenance Mode.Operation aborted.\n";
const std::string kLockKey = "0x00000072";
const std::string kUnlockKey = "0x00000073";

// A create that owns the configuration access (held right after taking it).
struct OwningCreate {
    explicit OwningCreate(const SimMount& sim) : hold("ostrel", "0x72"), child(Create("S", "SCSI-A-0"), sim.root(), 0, hold.vars()) {}
    RequestHold hold;
    ToolChild child;
};

// While another program owns the access, a second create is refused in the
// create's own words before it sends any access request (no lock, and no
// give-back of everything for a retry), and so are a forced delete, which
// never acts beside a live owner, and a renumber. Once the owner has given
// the access back, the create runs.
TEST(AccessOwned, RefusedInWordsWithNothingSent)
{
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(RunTool(Create("S", "SCSI-A-3"), sim.root()).exitCode, 0);
    OwningCreate owner(sim);
    ASSERT_TRUE(owner.hold.ok());
    ASSERT_TRUE(owner.hold.waitHeld());
    const int locks = sim.keyCount(kLockKey);
    const int unlocks = sim.keyCount(kUnlockKey);

    const ToolResult second = RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1"}, sim.root());
    EXPECT_EQ(second.err, kCreateRefused);
    EXPECT_EQ(second.exitCode, 1);
    const ToolResult forced = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:0", "-f"}, sim.root());
    EXPECT_EQ(forced.err, "INFO: Deleting Host Drive 0 \nERROR:Could not enter Maintenance Mode.\nOperation aborted.\n"
                          "ERROR: Delete Host Drive #0  failed !\n");
    EXPECT_EQ(forced.exitCode, 1);
    const ToolResult renumber = RunTool(Swap(0, 5), sim.root());
    EXPECT_EQ(renumber.err, kSwapWarning + "ERROR: Could not enter Maintenance Mode.\n"
                            "ERROR: Possibly there is another setup application running.\n"
                            "ERROR: Could not change Host Drive number. \n" + kAssignFailed);
    EXPECT_EQ(renumber.exitCode, 1);
    EXPECT_EQ(sim.keyCount(kLockKey), locks);
    EXPECT_EQ(sim.keyCount(kUnlockKey), unlocks);

    owner.hold.release();
    const ToolResult first = owner.child.finish();
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(RunTool(Create("S", "SCSI-A-1"), sim.root()).exitCode, 0);
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), "Drive 1|Drive 2|Free|Drive 0");
}

// Without a live owner, a create the controller refuses (someone outside
// the programs holds the whole configuration) gives back everything and
// tries once more, as it always did; then it fails in its words.
TEST(AccessOwned, TheCreatesTakeOverActsWithoutALiveOwner)
{
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(sim.control("hold 0 all"));
    const int locks = sim.keyCount(kLockKey);
    const ToolResult r = RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1"}, sim.root());
    EXPECT_EQ(r.err, kCreateRefused);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(sim.keyCount(kLockKey), locks + 2);
    EXPECT_EQ(sim.state(), "0 hold all\n");
}

// Two creates on different disks at once, ten rounds: one may be refused,
// always in words; neither writes a change outside the access, and the
// drives made get numbers of their own.
TEST(AccessOwned, TwoCreatesAtOnce)
{
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ToolChild a({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0"}, sim.root());
        ToolChild b({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1"}, sim.root());
        const ToolResult results[] = {a.finish(), b.finish()};
        int made = 0;
        for (const ToolResult& r : results) {
            if (r.exitCode == 0) {
                ++made;
                EXPECT_NE(r.err.find("  created.\n"), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.err, kCreateRefused);
                EXPECT_EQ(r.exitCode, 1);
            }
        }
        EXPECT_GE(made, 1);
        EXPECT_EQ(sim.state(), "");
        const std::string used = UsedColumn(sim);
        if (made == 2) {
            EXPECT_TRUE(used == "Drive 0|Drive 1|Free|Free" || used == "Drive 1|Drive 0|Free|Free") << used;
        }
        ASSERT_EQ(RunTool({"-r", "-CTR:0", "-q"}, sim.root()).exitCode, 0);
    }
}

}  // namespace
