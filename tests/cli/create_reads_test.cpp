// The reads a create rests on, in the emulator's strict scenario with the
// service watching beside: a read that another program's delete cuts short
// (a drive it listed gone before its next request) is read again and the
// create goes on with what is there; a device whose information a read
// could not get is said by the read's error code, never as a disk that is
// not suitable, cannot be used, is invalid or was changed by another
// program.
#include "case_name.h"
#include "daemon_sandbox.h"
#include "request_hold.h"
#include "service_beside.h"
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

const Args kCreateNew = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-2", "-NAME:NEW"};
const std::string kCreateStart = "INFO: Creating Host Drive. Processing command......\nINFO: Destructive build set.\n";

std::string Created(int number)
{
    const std::string n = std::to_string(number);
    return kCreateStart + "INFO: Setting Host Drive #" + n + " name to 'NEW'.\nINFO: Host Drive #" + n + "  created.\n";
}

// The create held right after one of its drive information reads (0x07)
// while another program deletes host drive 1. Host drives 0 and 1 lie on
// logical drives 0 and 1, each read with two 0x07 requests: the command's
// read takes the 1st to 4th, the read the disks are collected from the 5th
// to 8th, the read under the create's access the 9th to 12th.
struct CutShortCase {
    const char* title;
    int heldAfter;
    int deleteExit;    // the other program's delete
    std::string err;   // the create's
    std::string used;  // the Used column afterwards
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.title; }

const CutShortCase kCutShortCases[] = {
    {"the command's read, before drive 1's second information request", 3, 0, Created(1), "Drive 0|Free|Drive 1|Free"},
    {"the command's read, before drive 1's members", 4, 0, Created(1), "Drive 0|Free|Drive 1|Free"},
    {"the disks' read, before drive 1's second information request", 7, 0, Created(1), "Drive 0|Free|Drive 1|Free"},
    {"the disks' read, before drive 1's members", 8, 0, Created(1), "Drive 0|Free|Drive 1|Free"},
    // Under the create's access the delete is refused: the drive stays.
    {"the read under the access", 11, 1, Created(2), "Drive 0|Drive 1|Drive 2|Free"},
};

class CreateReadCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CreateReadCutShort, ReadsAgainAndMakesTheDrive)
{
    const CutShortCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    ASSERT_EQ(RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-0,SCSI-A-1", "-q"}, sim.root()).exitCode, 0);

    RequestHold hold("ostrel", "0x07", c.heldAfter);
    ASSERT_TRUE(hold.ok());
    ToolChild create(kCreateNew, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    const ToolResult other = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:1", "-q"}, sim.root());
    EXPECT_EQ(other.exitCode, c.deleteExit);
    hold.release();
    const ToolResult r = create.finish();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(sim.state(), "") << "nothing held, no change outside the access";
    EXPECT_EQ(UsedColumn(sim), c.used);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateReadCutShort, ::testing::ValuesIn(kCutShortCases), CaseName());

// One device information read (0x20000000) of the create answers status 8.
// Each read scans the four disks in turn: the command's read takes the 1st
// to 4th request, the disk collection's own scan and its read the 5th to
// 12th, the scan of the DISKS list the 13th to 16th, the read under the
// access the 17th to 20th; SCSI-A-2 is the third of each. Or one drive
// information read (0x07): on a controller without drives the first is the
// new drive's own, before its host drive is made.
struct UnreadCase {
    const char* title;
    int failing;       // the Nth read with `key` fails
    std::string err;
    int exitCode;
    std::string used;  // the Used column afterwards
    const char* key = "0x20000000";
};

void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.title; }

const std::string kStatus8 = "ERROR: Error Code 16777224 \n";

const UnreadCase kUnreadCases[] = {
    {"the disks' read misses the disk", 11, kStatus8, 1, "Free|Free|Free|Free"},
    {"the DISKS list's scan misses the disk", 15, kStatus8, 1, "Free|Free|Free|Free"},
    {"the read under the access misses the disk", 19, kCreateStart + kStatus8, 1, "Free|Free|Free|Free"},
    {"the disks' read misses another disk", 12, Created(0), 0, "Free|Free|Drive 0|Free"},
    {"the DISKS list's scan misses another disk", 16, Created(0), 0, "Free|Free|Drive 0|Free"},
    // A logical drive without host drive stays, as after a run killed
    // between its logical drives.
    {"the new drive's information", 1, kCreateStart + kStatus8, 1, "Free|Free|Drive 0|Free", "0x07"},
};

class CreateDeviceUnread : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(CreateDeviceUnread, SaysTheReadsCode)
{
    const UnreadCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    ASSERT_TRUE(sim.control("status 0 " + std::string(c.key) + " 8 after " + std::to_string(c.failing)));
    const ToolResult r = RunTool(kCreateNew, sim.root());
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), c.used);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateDeviceUnread, ::testing::ValuesIn(kUnreadCases), CaseName());

}  // namespace
