// A run of ostrel killed outright (SIGKILL) right after one exact request of
// a create, a delete or a renumber, in the emulator's strict scenario: what
// it leaves on the controller, and the way README.md and ostrel(8) name
// clearing it, row by row. The kernel ends the killed run's owner lock, so
// what the controller still holds is a stale hold that the next run clears;
// a delete or renumber that finds nothing left to do gives it back before it
// says so, and never what a live program holds.
#include "case_name.h"
#include "request_hold.h"
#include "sim_mount.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const Args kMakeMirror = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:M1"};
const Args kMakeSingle = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0", "-NAME:S0"};
const Args kDeleteZero = {"-d", "-CTR:0", "-HOSTDRIVE:0"};
const Args kRenumberZero = {"-a", "-CTR:0", "-HOSTDRIVE:0", "-SWAPDRIVE:3"};

// The strict four disks on firmware that takes Maintenance Mode instead of
// host drive locks.
const std::string kStrictOldFirmware = R"({"controllers": [{"entry": 0, "strict": true, "profile": "old",
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}]}]})";

const std::string kNothingToDelete =
    "INFO: Deleting Host Drive 0 \nINFO: Controller has no Host drives. Action Aborted\n";
const std::string kNothingToRenumber =
    "ERROR: Specified Hostdrive #0 not found.\nERROR: During Controller assign operation\n";

// One run of the way that clears: its arguments, exit code and how its
// standard error ends.
struct ClearStep {
    Args args;
    int exitCode;
    std::string errEnd = {};
};

struct KilledCase {
    const char* title;
    const std::string* scenario;
    Args first;            // the set-up before the killed run, quiet
    Args killed;
    const char* key;       // killed right after this request ...
    int after;             // ... the Nth of them
    std::string left;      // kzmsim/state afterwards
    std::string usedLeft;  // the Used column afterwards
    std::vector<ClearStep> clear;
    std::string usedAfter;
    const char* table;     // a text of the host drive table at the end
};

// A case shows as its title in the test's name line.
void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.title; }

const KilledCase kKilledCases[] = {
    {"create, just inside the access: run it again", &kStrictFourDisks, {}, kMakeMirror, "0x72", 1,
     "0 lock all\n", "Free|Free|Free|Free", {{kMakeMirror, 0, "INFO: Host Drive #0  created.\n"}},
     "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"create, between its logical drives: a create on a free disk", &kStrictFourDisks, {}, kMakeMirror, "0x0E", 2,
     "0 lock all\n", "Drive 0|Drive 1|Free|Free", {{{"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-2"}, 0}},
     "Drive 0|Drive 1|Drive 2|Free", "2\tPD_A002\t"},
    {"create, its drive made but not yet named: delete it, create again", &kStrictFourDisks, {}, kMakeMirror,
     "0x10", 1, "0 lock all\n", "Drive 0|Drive 1|Free|Free",
     {{kDeleteZero, 0}, {kMakeMirror, 0, "INFO: Host Drive #0  created.\n"}}, "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"delete, just inside the access: run it again", &kStrictFourDisks, {kMakeSingle}, kDeleteZero, "0x72", 1,
     "0 lock 0\n", "Drive 0|Free|Free|Free", {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:0 De-initialized.\n"}},
     "Free|Free|Free|Free", "No Host Drives"},
    {"delete, its RAID-1 drive split: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x11", 1,
     "0 lock 0\n", "Drive 0|Drive 2|Free|Free", {{kDeleteZero, 0, "INFO: Physical Disk SCSI-A:0 De-initialized.\n"}},
     "Free|Drive 2|Free|Free", "No Host Drives"},
    {"delete, its host drive released: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x10010004", 1,
     "0 lock 0\n", "Drive 0|Fragment|Free|Free", {{kDeleteZero, 1, kNothingToDelete}}, "Drive 0|Fragment|Free|Free",
     "No Host Drives"},
    {"delete, every drive deleted: run it again", &kStrictFourDisks, {kMakeMirror}, kDeleteZero, "0x03", 2,
     "0 lock 0\n", "Fragment|Fragment|Free|Free", {{kDeleteZero, 1, kNothingToDelete}}, "Fragment|Fragment|Free|Free",
     "No Host Drives"},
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
    {"reset, its last drive deleted: run it again", &kStrictFourDisks, {kMakeSingle}, {"-r", "-CTR:0"}, "0x0F", 1,
     "0 lock 0\n", "Fragment|Free|Free|Free",
     {{{"-r", "-CTR:0"}, 1, "INFO: Controller has no Host Drives. Action Aborted\n"}}, "Fragment|Free|Free|Free",
     "No Host Drives"},
    {"older firmware, delete, its drive deleted: run it again", &kStrictOldFirmware, {kMakeSingle}, kDeleteZero, "0x0F",
     1, "0 maintenance\n0 prepared 0\n", "Fragment|Free|Free|Free", {{kDeleteZero, 1, kNothingToDelete}},
     "Fragment|Free|Free|Free", "No Host Drives"},
};

class KilledRun : public ::testing::TestWithParam<KilledCase> {};

TEST_P(KilledRun, TheWayTheReadmeNamesClearsWhatItLeft)
{
    const KilledCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(*c.scenario);
    ASSERT_TRUE(sim.ok());
    if (!c.first.empty()) {
        Args quiet = c.first;
        quiet.push_back("-q");
        ASSERT_EQ(RunTool(quiet, sim.root()).exitCode, 0);
    }
    RequestHold hold("ostrel", c.key, c.after);
    ASSERT_TRUE(hold.ok());
    ToolChild child(c.killed, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.finish().signal, SIGKILL);
    hold.ended();
    EXPECT_EQ(sim.state(), c.left);
    EXPECT_EQ(UsedColumn(sim), c.usedLeft);

    for (const ClearStep& step : c.clear) {
        const ToolResult r = RunTool(step.args, sim.root());
        EXPECT_EQ(r.exitCode, step.exitCode) << r.err;
        ASSERT_GE(r.err.size(), step.errEnd.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - step.errEnd.size()), step.errEnd) << r.err;
    }
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), c.usedAfter);
    EXPECT_NE(RunTool({"-s", "-CTR:0"}, sim.root()).out.find(c.table), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledRun, ::testing::ValuesIn(kKilledCases), CaseName());

// The give-back of a delete that finds nothing to do never touches access
// that a live program holds: a create held inside its access keeps it, and
// finishes as if nothing had happened.
TEST(KilledRun, NothingToDeleteLeavesALiveOwnersAccessAlone)
{
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    ToolChild create(kMakeMirror, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    const int unlocks = sim.keyCount("0x00000073");

    const ToolResult nothing = RunTool(kDeleteZero, sim.root());
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, kNothingToDelete);
    EXPECT_EQ(sim.keyCount("0x00000073"), unlocks) << "nothing given back beside the live owner";
    EXPECT_EQ(sim.state(), "0 lock all\n");

    hold.release();
    const ToolResult created = create.finish();
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), "Drive 0|Drive 1|Free|Free");
}

}  // namespace
