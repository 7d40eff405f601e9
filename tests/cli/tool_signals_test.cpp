// Signals that ask ostrel to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT), sent
// while the tool is held right after one exact request of a create, a
// delete, a reset or a renumber, in the emulator's strict scenario. Inside
// the configuration access the change runs to its end and the access is
// given back before the tool ends by the signal (a reset ends after the
// delete under way); before the access the tool ends at once and has
// changed nothing. A signal ignored from the start stays ignored. (A run
// killed outright: killed_run_test.cpp.)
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

const Args kCreateMirror = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:M1"};
const Args kDeleteMirror = {"-d", "-CTR:0", "-HOSTDRIVE:0"};
const Args kRenumberMirror = {"-a", "-CTR:0", "-HOSTDRIVE:0", "-SWAPDRIVE:3"};

// Made first, quietly: a RAID-1 host drive #0 on SCSI-A-0 and SCSI-A-1, or
// single-disk host drives #0 and #1 on them.
const Args kMirrorFirst = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:M1", "-q"};
const Args kTwoSinglesFirst = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0,SCSI-A-1", "-q"};

const std::string kCreated = "INFO: Host Drive #0  created.\n";
const std::string kDeleted = "INFO: Physical Disk SCSI-A:0 De-initialized.\nINFO: Physical Disk SCSI-A:1 De-initialized.\n";
const std::string kRenumbered = "INFO: Host Drive #0 set to #3.\n";

// The key of the locks, as the log shows it.
const std::string kLock = "0x00000072";

struct SignalCase {
    const char* title;
    Args first;           // run first (nothing when empty)
    Args run;
    const char* key;      // held right after this request ...
    int after;            // ... the Nth of them
    int signal;
    bool inside;          // the hold lies inside the access
    std::string errEnd;   // how standard error ends (the held line follows inside)
    std::string used;     // the Used column afterwards
    const char* table;    // a text of the host drive table afterwards
};

// A case shows as its title in the test's name line.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.title; }

const SignalCase kSignalCases[] = {
    {"create, just inside the access", {}, kCreateMirror, "0x72", 1, SIGINT, true, kCreated,
     "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"create, one of two logical drives made", {}, kCreateMirror, "0x0E", 1, SIGTERM, true, kCreated,
     "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"create, the RAID-1 drive made, not yet named", {}, kCreateMirror, "0x10", 1, SIGHUP, true, kCreated,
     "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"create, its last read before the access", {}, kCreateMirror, "0x10010002", 2, SIGINT, false, "",
     "Free|Free|Free|Free", "No Host Drives\n"},
    {"delete, just inside the access", kMirrorFirst, kDeleteMirror, "0x72", 1, SIGTERM, true, kDeleted,
     "Free|Free|Free|Free", "No Host Drives\n"},
    {"delete, the RAID-1 drive split, nothing deleted yet", kMirrorFirst, kDeleteMirror, "0x11", 1, SIGHUP, true,
     kDeleted, "Free|Free|Free|Free", "No Host Drives\n"},
    {"delete, one of its two drives deleted", kMirrorFirst, kDeleteMirror, "0x0F", 1, SIGINT, true, kDeleted,
     "Free|Free|Free|Free", "No Host Drives\n"},
    {"delete, both deleted and committed, the access not yet given back", kMirrorFirst, kDeleteMirror, "0x03", 2,
     SIGQUIT, true, kDeleted, "Free|Free|Free|Free", "No Host Drives\n"},
    {"delete, before the access", kMirrorFirst, kDeleteMirror, "0x10010002", 1, SIGTERM, false,
     "INFO: Deleting Host Drive 0 \n", "Drive 0|Drive 1|Free|Free", "0\tM1\t"},
    {"reset, inside its first delete: the later drive stays", kTwoSinglesFirst, {"-r", "-CTR:0"}, "0x0F", 1, SIGTERM,
     true, "INFO: Deleting Host Drive 0 \nINFO: Physical Disk SCSI-A:0 De-initialized.\n", "Free|Drive 1|Free|Free",
     "1\tPD_A001\t"},
    {"renumber, just inside the access", kMirrorFirst, kRenumberMirror, "0x72", 1, SIGINT, true, kRenumbered,
     "Drive 3|Drive 1|Free|Free", "3\tM1\t"},
};

class ToolSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ToolSignal, EndsAfterTheChangeOrAtOnce)
{
    const SignalCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    if (!c.first.empty()) {
        ASSERT_EQ(RunTool(c.first, sim.root()).exitCode, 0);
    }
    const int locks = sim.keyCount(kLock);
    RequestHold hold("ostrel", c.key, c.after);
    ASSERT_TRUE(hold.ok());
    ToolChild child(c.run, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ(kill(child.pid(), c.signal), 0);
    if (c.inside)
        hold.release();
    const ToolResult r = child.finish();
    if (!c.inside)
        hold.ended();
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.exitCode, -1);
    const std::string end =
        c.inside ? c.errEnd + "WARNING: SIG" + sigabbrev_np(c.signal) + " was held until the configuration change had ended; ending now.\n"
                 : c.errEnd;
    ASSERT_GE(r.err.size(), end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
    // Nothing held, nothing changed outside the access, nothing half made.
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), c.used);
    EXPECT_NE(RunTool({"-s", "-CTR:0"}, sim.root()).out.find(c.table), std::string::npos);
    if (!c.inside) {
        EXPECT_EQ(sim.keyCount(kLock), locks);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolSignal, ::testing::ValuesIn(kSignalCases), CaseName());

// A signal the tool was started ignoring stays ignored inside the access:
// under nohup (SIGHUP) or as a background job of a script (SIGINT and
// SIGQUIT), the create runs to its end, -BLOCK waits for the build, and
// the run ends with 0 and no word of a held signal.
struct IgnoredCase {
    const char* title;
    std::vector<int> ignored;  // ignored from the start, and sent inside the access
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.title; }

const IgnoredCase kIgnoredCases[] = {
    {"nohup", {SIGHUP}},
    {"a background job of a script", {SIGINT, SIGQUIT}},
};

class IgnoredSignal : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredSignal, StaysIgnoredInsideTheAccess)
{
    const IgnoredCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(sim.control("progress step 100"));  // the -BLOCK wait ends at its first query
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    Args blocking = kCreateMirror;
    blocking.push_back("-BLOCK");
    ToolChild child(blocking, sim.root(), 0, hold.vars(), {{}, c.ignored});
    ASSERT_TRUE(hold.waitHeld());
    for (const int signal : c.ignored)
        ASSERT_EQ(kill(child.pid(), signal), 0);
    hold.release();
    const ToolResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("was held"), std::string::npos) << r.err;
    const std::string blocked = "INFO: Blocking on build of Host Drive #0 : ";
    EXPECT_NE(r.err.find(kCreated + blocked), std::string::npos) << r.err;
    const std::string built = "100% \n";
    ASSERT_GE(r.err.size(), built.size());
    EXPECT_EQ(r.err.substr(r.err.size() - built.size()), built) << r.err;
    EXPECT_EQ(sim.state(), "");
    EXPECT_NE(RunTool({"-s", "-CTR:0"}, sim.root()).out.find("0\tM1\t"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredSignal, ::testing::ValuesIn(kIgnoredCases), CaseName());

}  // namespace
