// A run of ostrel killed outright (SIGKILL) right after one exact request of
// a create, a delete, a reset or a renumber, in the emulator's strict
// scenario with the service watching beside: what it leaves on the
// controller, and the way README.md and ostrel(8) name clearing it, row by
// row. The kernel ends the killed run's owner lock, so what the controller
// still holds is a stale hold that the next change clears: a delete, reset
// or renumber gives it back before it reports success, and one that finds
// nothing left to do gives it back before it says so, never what a live
// program holds, and not after a read that failed.
#include "case_name.h"
#include "daemon_sandbox.h"
#include "killed_tool.h"
#include "request_hold.h"
#include "service_beside.h"
#include "sim_mount.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Create arguments for controller 0. Each disk is named SCSI-A-<n>, and each -NAME here is the
// name the end tables of its cases look for, such as "0\tM1\t" after a finished mirror create.
const Args kMakeMirror = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:M1"};
const Args kMakeRaid5 = {"-c", "-CTR:0", "-RAID:5", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-NAME:DATA"};
const Args kMakeSingle = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0", "-NAME:S0"};
// This set has no -NAME, so its cases look for host drives by the PD_A-style names the tables
// show, such as "0\tPD_A000\t".
const Args kMakeTwoSingles = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0,SCSI-A-1"};
const Args kMakeRaid10 = {"-c", "-CTR:0", "-RAID:10", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-NAME:DATA"};
const Args kMakeSingleOne = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1", "-NAME:S1"};
// Deletes and a reset of controller 0. Within these cases, a delete that succeeds ends its
// standard error with a "Physical Disk ... De-initialized." line.
const Args kDeleteZero = {"-d", "-CTR:0", "-HOSTDRIVE:0"};
const Args kDeleteOne = {"-d", "-CTR:0", "-HOSTDRIVE:1"};
const Args kDeleteTwo = {"-d", "-CTR:0", "-HOSTDRIVE:2"};
const Args kDeleteThree = {"-d", "-CTR:0", "-HOSTDRIVE:3"};
const Args kDeleteFour = {"-d", "-CTR:0", "-HOSTDRIVE:4"};
// Its one use expects exit 1 and kNoSuchDrive, and the stale hold must still be gone after the
// run.
const Args kDeleteMissing = {"-d", "-CTR:0", "-HOSTDRIVE:9"};  // a number no host drive has
const Args kReset = {"-r", "-CTR:0"};
// Moves host drive 0 to number 3. A run that finishes shows "3\tS0\t" in the table and "Drive 3"
// in the Used column.
const Args kRenumberZero = {"-a", "-CTR:0", "-HOSTDRIVE:0", "-SWAPDRIVE:3"};
// The hot-spare types; the last disk is each one's spare.
const Args kMake1H = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-RAID:1H", "-NAME:X1H"};
// Every hot-spare case runs on kStrictSixDisks and passes 6 for the Used column, since the 10H
// create alone takes five disks.
const Args kMake4H = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-RAID:4H", "-NAME:X4H"};
const Args kMake5H = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-RAID:5H", "-NAME:X5H"};
const Args kMake10H = {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3,SCSI-A-4", "-RAID:10H",
                       "-NAME:X10H"};

// The strict four disks on firmware that takes Maintenance Mode instead of
// host drive locks.
const std::string kStrictOldFirmware = R"({"controllers": [{"entry": 0, "strict": true, "profile": "old",
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}]}]})";

// The whole standard error of a delete that finds no host drive, compared exactly. The delete
// names drive 0 first and then aborts with exit 1.
const std::string kNothingToDelete =
    "INFO: Deleting Host Drive 0 \nINFO: Controller has no Host drives. Action Aborted\n";
// The renumber's counterpart of kNothingToDelete, with exit 1. Its second line is also the tail of
// the renumber row in kFailedReadCases.
const std::string kNothingToRenumber =
    "ERROR: Specified Hostdrive #0 not found.\nERROR: During Controller assign operation\n";
// The two spaces before "created" belong to the text. ExpectErrEnds compares the end of standard
// error byte for byte.
const std::string kNoSuchDrive = "ERROR: Invalid Host Drive specified. Action Aborted.\n";
const std::string kZeroCreated = "INFO: Host Drive #0  created.\n";

// One run of the way that clears: its arguments, exit code and how its
// standard error ends.
struct ClearStep {
    Args args;
    int exitCode;
    // Left empty, it checks nothing. An empty end is never longer than the error, and its
    // substring of length zero equals "".
    std::string errEnd = {};
};

// One row of the parameterised test: set-up, the killed run, what it must leave, the runs that
// clear it, and what must hold at the end.
struct KilledCase {
    const char* title;
    // The JSON the SimMount is built from. It points at a shared string so that rows need not copy
    // it.
    const std::string* scenario;
    // Empty means no set-up. Otherwise it runs once with "-q" added and must exit 0 before the
    // kill.
    Args first;            // the set-up before the killed run, quiet
    Args killed;
    // Passed to KillAt with `after`. For example, "0x0E" and 2 let the first such request through
    // and kill the run right after the second.
    const char* key;       // killed right after this request ...
    int after;             // ... the Nth of them
    // Compared exactly with sim.state(). "" in the de-initialising delete row means the kill left
    // nothing held.
    std::string left;      // kzmsim/state afterwards
    std::string usedLeft;  // the Used column afterwards
    // Run in order against the same sim. Each step that exits 0 must already leave sim.state()
    // empty.
    std::vector<ClearStep> clear;
    std::string usedAfter;
    // Searched as a substring of the "-s" output, number and name split by tabs. "No Host Drives"
    // stands for an empty table.
    const char* table;     // a text of the host drive table at the end
    // The default "" passes for any table, because find("") returns 0, never npos.
    const char* tableLeft = "";  // a text of the host drive table right after the kill (empty: any)
    // Also how many columns UsedColumn reads. Rows on kStrictSixDisks pass 6.
    int disks = 4;         // the disks the Used columns show
};

// A case shows as its title in the test's name line.
void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.title; }

// For example, in the first row the mirror create is killed right after its first "0x72". This
// leaves "0 lock all" with every disk Free. The same create run again exits 0, ends with
// kZeroCreated, and leaves Drive 0|Drive 1 used and "0\tM1\t" in the table.
const KilledCase kKilledCases[] = {
    {"create, just inside the access: run it again", &kStrictFourDisks, {}, kMakeMirror, "0x72", 1,
     "0 lock all\n", "Free|Free|Free|Free", {{kMakeMirror, 0, "INFO: Host Drive #0  created.\n"}},
     "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"create, between its logical drives: a create on a free disk", &kStrictFourDisks, {}, kMakeMirror, "0x0E", 2,
     "0 lock all\n", "Drive 0|Drive 1|Free|Free", {{{"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-2"}, 0}},
     "Drive 0|Drive 1|Drive 2|Free", "2\tPD_A002\t", "0\tPD_A000\t"},
    {"create, between its logical drives: delete the host drive named after its disk", &kStrictFourDisks, {},
     kMakeMirror, "0x0E", 2, "0 lock all\n", "Drive 0|Drive 1|Free|Free",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:0 De-initialized.\n"}}, "Free|Drive 1|Free|Free", "No Host Drives",
     "0\tPD_A000\t"},
    {"array create, between its logical drives: delete their host drives, create again", &kStrictFourDisks, {},
     kMakeRaid5, "0x10010003", 2, "0 lock all\n", "Drive 0|Drive 1|Free|Free",
     {{kDeleteZero, 0}, {kDeleteOne, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"},
      {kMakeRaid5, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Free", "0\tDATA\t", "1\tPD_A001\t"},
    {"RAID-1 create, its second disk's host drive taken back: delete the first's", &kStrictFourDisks, {},
     kMakeMirror, "0x10010004", 1, "0 lock all\n", "Drive 0|Drive 1|Free|Free", {{kDeleteZero, 0}},
     "Free|Drive 1|Free|Free", "No Host Drives", "0\tPD_A000\t"},
    {"array create, its disks' host drives taken back: a delete with nothing to delete", &kStrictFourDisks, {},
     kMakeRaid5, "0x10010004", 3, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Free", {{kDeleteZero, 1, kNothingToDelete}},
     "Drive 0|Drive 1|Drive 2|Free", "No Host Drives", "No Host Drives"},
    {"array create, the array made: a delete with nothing to delete", &kStrictFourDisks, {}, kMakeRaid5,
     "0x10000010", 1, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Free", {{kDeleteZero, 1, kNothingToDelete}},
     "Drive 0|Drive 1|Drive 2|Free", "No Host Drives", "No Host Drives"},
    {"RAID-10 create, its first RAID-1 drive made: delete the host drives named after its disks, create again",
     &kStrictFourDisks, {}, kMakeRaid10, "0x10", 1, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Drive 3",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"}, {kDeleteTwo, 0}, {kDeleteThree, 0},
      {kMakeRaid10, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Drive 3", "0\tDATA\t", "0\tPD_A000\t"},
    {"create, its drive made but not yet named: delete it, create again", &kStrictFourDisks, {}, kMakeMirror,
     "0x10", 1, "0 lock all\n", "Drive 0|Drive 1|Free|Free",
     {{kDeleteZero, 0}, {kMakeMirror, 0, kZeroCreated}}, "Drive 0|Drive 1|Free|Free", "0\tM1\t", "0\tPD_A000\t"},
    {"array create, its host drive made but not yet named: delete it, create again", &kStrictFourDisks, {},
     kMakeRaid5, "0x10010003", 4, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Free",
     {{kDeleteZero, 0}, {kMakeRaid5, 0, kZeroCreated}}, "Drive 0|Drive 1|Drive 2|Free", "0\tDATA\t", "0\tRAID5\t"},
    {"1H create, its RAID-1 drive made, the spare under its own host drive: delete both, create again",
     &kStrictSixDisks, {}, kMake1H, "0x10", 1, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Free|Free|Free",
     {{kDeleteTwo, 0, "INFO: Physical Disk SCSI-A:2 De-initialized.\n"},
      {kDeleteZero, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"}, {kMake1H, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Free|Free|Free", "0\tX1H\t", "2\tPD_A002\t", 6},
    {"1H create, its spare in the pool: delete the host drive, create again", &kStrictSixDisks, {}, kMake1H, "0x60",
     1, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Free|Free|Free",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:2 De-initialized.\n"}, {kMake1H, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Free|Free|Free", "0\tX1H\t", "0\tPD_A000\t", 6},
    {"5H create, its array's host drive made, the spare under its own: delete both, create again", &kStrictSixDisks,
     {}, kMake5H, "0x10010003", 5, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Drive 3|Free|Free",
     {{kDeleteThree, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"},
      {kDeleteZero, 0, "INFO: Physical Disk SCSI-A:2 De-initialized.\n"}, {kMake5H, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Drive 3|Free|Free", "0\tX5H\t", "3\tPD_A003\t", 6},
    {"4H create, its spare added: delete the host drive, create again", &kStrictSixDisks, {}, kMake4H, "0x10000015",
     1, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Drive 3|Free|Free",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"}, {kMake4H, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Drive 3|Free|Free", "0\tX4H\t", "0\tRAID4\t", 6},
    {"10H create, its array's host drive made, the spare under its own: delete both, create again",
     &kStrictSixDisks, {}, kMake10H, "0x10010003", 6, "0 lock all\n", "Drive 0|Drive 1|Drive 2|Drive 3|Drive 4|Free",
     {{kDeleteFour, 0, "INFO: Physical Disk SCSI-A:4 De-initialized.\n"},
      {kDeleteZero, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"}, {kMake10H, 0, kZeroCreated}},
     "Drive 0|Drive 1|Drive 2|Drive 3|Drive 4|Free", "0\tX10H\t", "4\tPD_A004\t", 6},
    {"create, its host drive named: a delete of a number no drive has", &kStrictFourDisks, {}, kMakeMirror,
     "0x10010003", 3, "0 lock all\n", "Drive 0|Drive 1|Free|Free", {{kDeleteMissing, 1, kNoSuchDrive}},
     "Drive 0|Drive 1|Free|Free", "0\tM1\t", "0\tM1\t"},
    {"delete, just inside the access: run it again", &kStrictFourDisks, {kMakeSingle}, kDeleteZero, "0x72", 1,
     "0 lock 0\n", "Drive 0|Free|Free|Free", {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:0 De-initialized.\n"}},
     "Free|Free|Free|Free", "No Host Drives"},
    {"delete, just inside the access: a delete of another drive", &kStrictFourDisks, {kMakeTwoSingles}, kDeleteZero,
     "0x72", 1, "0 lock 0\n", "Drive 0|Drive 1|Free|Free",
     {{kDeleteOne, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"}}, "Drive 0|Free|Free|Free", "0\tPD_A000\t"},
    {"delete, its RAID-1 drive split: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x11", 1,
     "0 lock 0\n", "Drive 0|Drive 2|Free|Free", {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:0 De-initialized.\n"}},
     "Free|Drive 2|Free|Free", "No Host Drives"},
    {"delete, its RAID-1 drive split and the split disk's drive deleted: run it again", &kStrictFourDisks,
     {kMakeMirror}, kDeleteZero, "0x0F", 1, "0 lock 0\n", "Drive 0|Fragment|Free|Free",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"}}, "Free|Free|Free|Free", "No Host Drives",
     "0\tM1\t"},
    {"delete, de-initialising the disks it freed: a create uses the Fragment disk", &kStrictFourDisks, {kMakeMirror},
     kDeleteZero, "0x20000008", 1, "", "Free|Fragment|Free|Free", {{kMakeSingleOne, 0, kZeroCreated}},
     "Free|Drive 0|Free|Free", "0\tS1\t", "No Host Drives"},
    {"delete, its host drive released: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x10010004", 1,
     "0 lock 0\n", "Drive 0|Fragment|Free|Free", {{kDeleteZero, 1, kNothingToDelete}}, "Drive 0|Fragment|Free|Free",
     "No Host Drives"},
    {"delete, every drive deleted: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x03", 2,
     "0 lock 0\n", "Fragment|Fragment|Free|Free", {{kDeleteZero, 1, kNothingToDelete}}, "Fragment|Fragment|Free|Free",
     "No Host Drives"},
    {"RAID-10 delete, the array gone, its RAID-1 drives' host drives LD_000 and LD_001: the delete again, then 2's",
     &kStrictFourDisks, {kMakeRaid10}, kDeleteZero, "0x10010003", 2, "0 lock 0\n", "Drive 0|Drive 1|Drive 2|Drive 3",
     {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:1 De-initialized.\n"},
      {kDeleteTwo, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"}},
     "Free|Free|Free|Free", "No Host Drives", "2\tLD_001\t"},
    {"renumber, just inside the access: run it again", &kStrictFourDisks, {kMakeSingle}, kRenumberZero, "0x72", 1,
     "0 lock all\n", "Drive 0|Free|Free|Free", {{kRenumberZero, 0, "INFO: Host Drive #0 set to #3.\n"}},
     "Drive 3|Free|Free|Free", "3\tS0\t"},
    {"renumber, its host drive table released: run it again", &kStrictFourDisks, {kMakeSingle}, kRenumberZero,
     "0x10010004", 1, "0 lock all\n", "Drive 0|Free|Free|Free", {{kRenumberZero, 1, kNothingToRenumber}},
     "Drive 0|Free|Free|Free", "No Host Drives"},
    {"renumber, its logical drive renumbered: run it again", &kStrictFourDisks, {kMakeSingle}, kRenumberZero, "0x06", 1,
     "0 lock all\n", "Drive 3|Free|Free|Free", {{kRenumberZero, 1, kNothingToRenumber}}, "Drive 3|Free|Free|Free",
     "No Host Drives"},
    {"renumber, its table written back: run it again", &kStrictFourDisks, {kMakeSingle}, kRenumberZero, "0x10010003", 1,
     "0 lock all\n", "Drive 3|Free|Free|Free", {{kRenumberZero, 1, kNothingToRenumber}}, "Drive 3|Free|Free|Free",
     "3\tS0\t"},
    {"reset, its last drive deleted: run it again", &kStrictFourDisks, {kMakeSingle}, kReset, "0x0F", 1,
     "0 lock 0\n", "Fragment|Free|Free|Free",
     {{kReset, 1, "INFO: Controller has no Host Drives. Action Aborted\n"}}, "Fragment|Free|Free|Free",
     "No Host Drives"},
    {"reset, one of its two drives deleted: run it again", &kStrictFourDisks, {kMakeTwoSingles}, kReset, "0x0F", 1,
     "0 lock 0\n", "Fragment|Drive 1|Free|Free", {{kReset, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"}},
     "Free|Free|Free|Free", "No Host Drives", "1\tPD_A001\t"},
    {"reset, inside its delete of a RAID-1 drive, the drive split: run it again", &kStrictFourDisks, {kMakeMirror},
     kReset, "0x11", 1, "0 lock 0\n", "Drive 0|Drive 2|Free|Free",
     {{kReset, 0, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"}}, "Free|Drive 2|Free|Free", "No Host Drives",
     "0\tM1\t"},
    {"older firmware, delete, its drive deleted: run it again", &kStrictOldFirmware, {kMakeSingle}, kDeleteZero, "0x0F",
     1, "0 maintenance\n0 prepared 0\n", "Fragment|Free|Free|Free", {{kDeleteZero, 1, kNothingToDelete}},
     "Fragment|Free|Free|Free", "No Host Drives"},
};

// Takes its rows from kKilledCases through the INSTANTIATE below.
class KilledRun : public ::testing::TestWithParam<KilledCase> {};

TEST_P(KilledRun, TheWayTheReadmeNamesClearsWhatItLeft)
{
    const KilledCase& c = GetParam();
    // Names the row in each failure message, beside the test name that CaseName builds.
    SCOPED_TRACE(c.title);
    // Each row gets its own emulated controller, so no row sees state from another.
    SimMount sim(*c.scenario);
    ASSERT_TRUE(sim.ok());
    // The service runs beside every run of the test. At the end it must still be running, so
    // neither the kill nor the clearing runs may end it.
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    // The set-up must finish whole before the kill, or the row's expected state would not hold.
    if (!c.first.empty()) {
        Args quiet = c.first;
        quiet.push_back("-q");
        // Its output is not checked, only that it succeeded.
        ASSERT_EQ(RunTool(quiet, sim.root()).exitCode, 0);
    }
    // KillAt asserts inside, so this wrapper stops the test if the child was not held or did not
    // die by SIGKILL.
    ASSERT_NO_FATAL_FAILURE(KillAt(sim, c.killed, c.key, c.after));
    EXPECT_EQ(sim.state(), c.left);
    EXPECT_EQ(UsedColumn(sim, c.disks), c.usedLeft);
    // Taken after the kill and before any clearing step, so tableLeft shows what the killed run
    // left in the table.
    const std::string leftTable = RunTool({"-s", "-CTR:0"}, sim.root()).out;
    EXPECT_NE(leftTable.find(c.tableLeft), std::string::npos) << leftTable;

    // A step may be expected to fail, as a delete with nothing to delete does. Its exit code and
    // error are still checked.
    for (const ClearStep& step : c.clear) {
        const ToolResult r = RunTool(step.args, sim.root());
        // Printing r.err shows what the run said when the exit code differs.
        EXPECT_EQ(r.exitCode, step.exitCode) << r.err;
        // ExpectErrEnds asserts the error is at least as long as the expected end, so the wrapper
        // stops the test when it is shorter.
        ASSERT_NO_FATAL_FAILURE(ExpectErrEnds(r, step.errEnd));
        // Only successes are held to an empty state here. A failing step is covered by the check
        // after the loop.
        if (r.exitCode == 0) {
            EXPECT_EQ(sim.state(), "") << "a run that reports success leaves nothing held: " << r.err;
        }
    }
    // Nothing may stay held once every step has run, whether the last step exited 0 or 1.
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim, c.disks), c.usedAfter);
    const std::string table = RunTool({"-s", "-CTR:0"}, sim.root()).out;
    EXPECT_NE(table.find(c.table), std::string::npos) << table;
    // A zero wait asks without blocking. The message attached to the check reads -1 as "still
    // runs".
    EXPECT_EQ(service.serviceExit(std::chrono::milliseconds(0)), -1) << "the service still runs";
}

// CaseName turns each row into the name of its generated test, and PrintTo shows the title.
INSTANTIATE_TEST_SUITE_P(Cases, KilledRun, ::testing::ValuesIn(kKilledCases), CaseName());

// The give-back of a delete that finds nothing to do never touches access
// that a live program holds: a create held inside its access keeps it, and
// finishes as if nothing had happened.
TEST(KilledRun, NothingToDeleteLeavesALiveOwnersAccessAlone)
{
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    // With no count given, the hold is taken at a "0x72" request. Here it stops a live create
    // rather than a killed one.
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    // The create runs as a child and stays stopped inside its access until hold.release().
    ToolChild create(kMakeMirror, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    // Counted before the delete, so any "0x00000073" request the delete sends would show as a
    // difference.
    const int unlocks = sim.keyCount("0x00000073");

    // The delete finds no host drive while the live create holds the controller.
    const ToolResult nothing = RunTool(kDeleteZero, sim.root());
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, kNothingToDelete);
    EXPECT_EQ(sim.keyCount("0x00000073"), unlocks) << "nothing given back beside the live owner";
    // The live create's hold is still there after the delete, as it was before.
    EXPECT_EQ(sim.state(), "0 lock all\n");

    // The create goes on from where it was held, and it must finish with exit 0 as if the delete
    // had never run.
    hold.release();
    const ToolResult created = create.finish();
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(sim.state(), "");
    // Uses the default column count, four, matching kStrictFourDisks.
    EXPECT_EQ(UsedColumn(sim), "Drive 0|Drive 1|Free|Free");
}

// A read of the configuration that failed tells nothing of what the
// controller holds: a delete or reset after it gives nothing back and says
// only the read's error (never that the controller has no host drives),
// and the same command clears the stale lock once the controller answers
// again.
struct FailedReadCase {
    const char* title;
    Args run;
    std::string err;       // with the failed read
    // Compared with ExpectErrEnds once the reads succeed again.
    std::string errAgain;  // how standard error ends once the read succeeds
    // The control call is made this many times before the run, once for each drive list read that
    // should fail.
    int failedReads = 1;   // drive list reads that fail (a renumber reads twice)
};

void PrintTo(const FailedReadCase& c, std::ostream* os) { *os << c.title; }

// The failure text as ostrel prints it. Each row builds its expected error around it, so the reset
// row holds nothing else.
const std::string kFailedRead = "ERROR: Error Code 16777223 \n";  // the drive list read answered 0x0007

// Each row runs its command twice: first with the failed read, which must exit 1 and leave the
// hold, then again to clear it.
const FailedReadCase kFailedReadCases[] = {
    {"delete", kDeleteZero, "INFO: Deleting Host Drive 0 \n" + kFailedRead,
     "INFO: Physical Disk SCSI-A:0 De-initialized.\n"},
    {"reset", kReset, kFailedRead, "INFO: Physical Disk SCSI-A:3 De-initialized.\n"},
    {"renumber", kRenumberZero, kFailedRead + "ERROR: During Controller assign operation\n",
     "INFO: Host Drive #0 set to #3.\n", 2},
};

class KilledRunThenFailedRead : public ::testing::TestWithParam<FailedReadCase> {};

// Each row starts from a single drive whose delete was killed right after its first "0x72". This
// leaves "0 lock 0", as the assert checks.
TEST_P(KilledRunThenFailedRead, GivesNothingBack)
{
    const FailedReadCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    // A one-disk drive, so the killed delete has exactly one host drive to work on.
    ASSERT_EQ(RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0", "-q"}, sim.root()).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(KillAt(sim, kDeleteZero, "0x72", 1));
    ASSERT_EQ(sim.state(), "0 lock 0\n");

    // Made before the run, and once more for the renumber, which reads the drive list twice.
    for (int k = 0; k < c.failedReads; ++k)
        ASSERT_TRUE(sim.control("status 0 0x02 7"));
    // The count before the run. An unchanged count afterwards means the failed run sent no
    // "0x00000073" request.
    const int unlocks = sim.keyCount("0x00000073");
    const ToolResult r = RunTool(c.run, sim.root());
    // Exact, so a reset that also said the controller has no host drives would fail here.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(sim.keyCount("0x00000073"), unlocks) << "nothing given back after the failed read";
    // The stale hold from the kill must survive the failed run untouched.
    EXPECT_EQ(sim.state(), "0 lock 0\n");

    // No failure is set up this time, so the same command reads the list, gives the stale hold
    // back and does its work.
    const ToolResult again = RunTool(c.run, sim.root());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ASSERT_NO_FATAL_FAILURE(ExpectErrEnds(again, c.errAgain));
    EXPECT_EQ(sim.state(), "");
}

// Each failed-read row gets its own test through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, KilledRunThenFailedRead, ::testing::ValuesIn(kFailedReadCases), CaseName());

}  // namespace
