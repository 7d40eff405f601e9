// Drive information reads (IOCTL key 0x07) that fail, in the emulator's
// default scenario (controller 0: logical drive 0 on SCSI-A-0 without a host
// drive; SCSI-A-1, FCAL-B-1 and SATA-C-1 free): a create says the read's
// code and ends with 1, having changed no more than a run killed at that
// step, and the status table says the code and shows no drive it could not
// read (a status run still ends with 0).
#include "case_name.h"
#include "expected_texts.h"
#include "sim_mount.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const std::string kInfoStatus8 = "ERROR: Error Code 16777224 \n";
const std::string kNamedX = "INFO: Setting Host Drive #1 name to 'X'.\nINFO: Host Drive #1  created.\n";
const Args kCreateX = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SATA-C-1", "-NAME:X"};
const Args kCreateFcalBlock = {"-c", "-CTR:0", "-RAID:S", "-DISKS:FCAL-B-1", "-NAME:X", "-BLOCK"};
const Args kCreateXBlock = {"-c", "-CTR:0", "-RAID:S", "-DISKS:SATA-C-1", "-NAME:X", "-BLOCK"};

// `n` times the control line that makes the next drive information read of
// controller 0 answer status 8.
std::vector<std::string> NextInfoReadsFail(int n)
{
    return std::vector<std::string>(static_cast<size_t>(n), "status 0 0x07 8");
}

// The create of a single disk reads drive 0 twice (its information, then
// its members) in each read of the configuration: the command's read takes
// the 1st and 2nd drive information request, the disk collection's the 3rd
// and 4th, the read under the access the 5th and 6th; the commit of the new
// drive 1 reads it (7th); the read after it takes the 8th to 11th, the
// naming's look-up the 12th to 15th, the read after it the 16th to 19th and
// -BLOCK's look-up the 20th to 23rd.
struct UnreadCreateCase {
    const char* title;
    std::vector<std::string> faults;  // control lines before the run
    Args args;
    std::string err;
    int drivesMade;     // logical drives created (0x0E)
    int tablesWritten;  // host drive tables written (0x10010003): made, then named
    bool announced = false;  // the new drive announced to the operating system
};

void PrintTo(const UnreadCreateCase& c, std::ostream* os) { *os << c.title; }

const UnreadCreateCase kUnreadCreateCases[] = {
    {"the next four fail: the command's read", NextInfoReadsFail(4), kCreateX, kInfoStatus8, 0, 0},
    {"with -BLOCK the next eight fail: the command's read", NextInfoReadsFail(8), kCreateFcalBlock, kInfoStatus8, 0, 0},
    {"the read under the access", {"status 0 0x07 8 after 5"}, kCreateX, kStart + kInfoStatus8, 0, 0},
    // A logical drive without host drive, as after a run killed between
    // its logical drives.
    {"the new drive's own read, before its host drive", {"status 0 0x07 8 after 7"}, kCreateX, kStart + kInfoStatus8, 1, 0},
    // Its host drive made but not named.
    {"the read after the drive is made", {"status 0 0x07 8 after 10"}, kCreateX, kStart + kInfoStatus8, 1, 1},
    {"the look-up before the naming", {"status 0 0x07 8 after 12"}, kCreateX,
     kStart + kInfoStatus8 + "INFO: Host Drive #1  created.\n", 1, 1},
    {"the read after the naming", {"status 0 0x07 8 after 16"}, kCreateX, kStart + kNamedX + kInfoStatus8, 1, 2},
    {"-BLOCK's look-up of the finished drive", {"status 0 0x07 8 after 20"}, kCreateXBlock,
     kStart + kNamedX + kInfoStatus8, 1, 2, true},
};

class CreateDriveInfoUnread : public ::testing::TestWithParam<UnreadCreateCase> {};

TEST_P(CreateDriveInfoUnread, SaysTheCodeAndEndsWithOne)
{
    const UnreadCreateCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    for (const std::string& fault : c.faults)
        ASSERT_TRUE(sim.control(fault));
    const ToolResult r = RunTool(c.args, sim.root());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(sim.state(), "") << "the access given back";
    EXPECT_EQ(sim.keyCount("0x0000000E"), c.drivesMade);
    EXPECT_EQ(sim.keyCount("0x10010003"), c.tablesWritten);
    // Only a drive the create found made is announced.
    EXPECT_EQ(sim.readFile("scsi").empty(), !c.announced);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateDriveInfoUnread, ::testing::ValuesIn(kUnreadCreateCases), CaseName());

// The status of a controller with host drive T1 on SATA-C-1 (drive 1) while
// its drive information reads fail: the code, then the host drive table
// without rows, never a type read from a record that was not read.
struct UnreadStatusCase {
    const char* title;
    std::vector<std::string> faults;
};

void PrintTo(const UnreadStatusCase& c, std::ostream* os) { *os << c.title; }

const UnreadStatusCase kUnreadStatusCases[] = {
    {"the next four fail", NextInfoReadsFail(4)},
    {"the host drive's own drive", {"status 0 0x07 8 after 3"}},
};

class StatusDriveInfoUnread : public ::testing::TestWithParam<UnreadStatusCase> {};

TEST_P(StatusDriveInfoUnread, SaysTheCodeAndNoDriveItCouldNotRead)
{
    const UnreadStatusCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SATA-C-1", "-NAME:T1", "-q"}, sim.root()).exitCode, 0);
    for (const std::string& fault : c.faults)
        ASSERT_TRUE(sim.control(fault));
    const ToolResult r = RunTool({"-s", "-CTR:0", "-RAID"}, sim.root());
    EXPECT_EQ(r.err, kInfoStatus8);
    EXPECT_EQ(r.exitCode, 0);
    const std::string header = "No.\tName\tStatus\tAttr.\tCap.(MB)\tType\t\tBelongs to\n"
                               "---\t----\t------\t-----\t--------\t----\t\t----------\n";
    ASSERT_GE(r.out.size(), header.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - header.size()), header) << "no host drive row: " << r.out;
    EXPECT_EQ(r.out.find("RAID-1"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusDriveInfoUnread, ::testing::ValuesIn(kUnreadStatusCases), CaseName());

}  // namespace
