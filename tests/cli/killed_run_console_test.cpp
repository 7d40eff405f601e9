// A run of ostrel killed outright (SIGKILL) right after one exact request of
// a create, delete or renumber of a RAID-1 drive or an array, in the
// emulator's strict scenario with the service watching beside, where what
// it left is cleared the way README.md and ostrel(8) name, mirvane's steps
// among them: the tool's runs and, in mirvane (in tmux), Advanced Setup,
// Configure Logical Drives or Configure Array Drives, the drive, Remove
// Drive or Remove Array Drive and Y.
#include "case_name.h"
#include "daemon_sandbox.h"
#include "killed_tool.h"
#include "mirvane_session.h"
#include "service_beside.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const Args kRaid1 = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:M1"};
const Args kRaid5 = {"-c", "-CTR:0", "-RAID:5", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-NAME:DATA"};
const Args kRaid10 = {"-c", "-CTR:0", "-RAID:10", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-NAME:DATA"};
const Args kReset = {"-r", "-CTR:0", "-q"};
const Args kRenumber = {"-a", "-CTR:0", "-HOSTDRIVE:0", "-SWAPDRIVE:3"};
// Hot-spare types; the last disk is each one's spare.
const Args kRaid1H = {"-c", "-CTR:0", "-RAID:1H", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2", "-NAME:X1H"};
const Args kRaid4H = {"-c", "-CTR:0", "-RAID:4H", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-NAME:X4H"};
const Args kRaid5H = {"-c", "-CTR:0", "-RAID:5H", "-DISKS:SCSI-A-0,SCSI-A-1,SCSI-A-2,SCSI-A-3", "-NAME:X5H"};
const std::string kZeroCreated = "INFO: Host Drive #0  created.\n";

Args Delete(int number)
{
    return {"-d", "-CTR:0", "-HOSTDRIVE:" + std::to_string(number)};
}

const std::string kNothingToDelete = "INFO: Controller has no Host drives. Action Aborted\n";
const std::string kNoSuchDrive = "ERROR: Invalid Host Drive specified. Action Aborted.\n";
const std::string kNothingToRenumber =
    "ERROR: Specified Hostdrive #0 not found.\nERROR: During Controller assign operation\n";

// One step of the way that clears: an ostrel run (its exit code and how
// its standard error ends), or mirvane's removal of the drive numbered
// `drive` in the logical or the array drive list.
struct ClearStep {
    enum Kind { Tool, RemoveLogicalDrive, RemoveArrayDrive } kind;
    Args args = {};
    int exitCode = 0;
    std::string errEnd = {};
    int drive = 0;
};

ClearStep Run(Args args, int exitCode, std::string errEnd = {})
{
    return {ClearStep::Tool, std::move(args), exitCode, std::move(errEnd)};
}

ClearStep RemoveLogical(int drive)
{
    return {ClearStep::RemoveLogicalDrive, {}, 0, {}, drive};
}

ClearStep RemoveArray(int drive)
{
    return {ClearStep::RemoveArrayDrive, {}, 0, {}, drive};
}

// The line of the drive numbered `drive` in the list on the pane: the
// list's lines begin with the frame and the number after three blanks.
int LineOfDrive(const std::string& pane, int drive)
{
    const std::string mark = "│   ";
    int line = 0;
    size_t from = 0;
    for (size_t end; (end = pane.find('\n', from)) != std::string::npos; from = end + 1) {
        const size_t at = pane.find(mark, from);
        if (at == std::string::npos || at > end)
            continue;
        const size_t digits = at + mark.size();
        if (digits >= end || pane[digits] < '0' || pane[digits] > '9')
            continue;
        if (std::stoi(pane.substr(digits, end - digits)) == drive)
            return line;
        ++line;
    }
    return -1;
}

struct ConsoleCase {
    const char* title;
    Args first;            // the set-up before the killed run, quiet
    Args killed;
    const char* key;       // killed right after this request ...
    int after;             // ... the Nth of them
    std::string usedLeft;  // the Used column right after the kill
    const char* tableLeft; // a text of the host drive table right after the kill ("" any)
    std::vector<ClearStep> clear;
    std::string usedAfter;
    const char* table;     // a text of the host drive table at the end
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.title; }

const ConsoleCase kConsoleCases[] = {
    {"array create, between its releases: delete the host drives left, mirvane removes the logical drive",
     {}, kRaid5, "0x10010004", 1, "Drive 0|Drive 1|Drive 2|Free", "2\tPD_A002\t",
     {Run(Delete(1), 0), Run(Delete(2), 0), RemoveLogical(0), Run(kRaid5, 0, "INFO: Host Drive #0  created.\n")},
     "Drive 0|Drive 1|Drive 2|Free", "0\tDATA\t"},
    {"RAID-10 create, its RAID-1 drives' host drives taken back: mirvane removes them", {}, kRaid10, "0x10010004", 4,
     "Drive 0|Drive 1|Drive 2|Drive 3", "No Host Drives",
     {Run(Delete(0), 1, kNothingToDelete), RemoveArray(0), RemoveArray(2), RemoveLogical(0), RemoveLogical(2),
      Run(kReset, 0), Run(kRaid10, 0, "INFO: Host Drive #0  created.\n")},
     "Drive 0|Drive 1|Drive 2|Drive 3", "0\tDATA\t"},
    {"1H create, its spare's host drive taken back: delete the host drive, mirvane removes the spare's drive", {},
     kRaid1H, "0x10010004", 2, "Drive 0|Drive 1|Drive 2|Free", "0\tPD_A000\t",
     {Run(Delete(0), 0), RemoveLogical(2), Run(kRaid1H, 0, kZeroCreated)}, "Drive 0|Drive 1|Drive 2|Free",
     "0\tX1H\t"},
    {"5H create, its spare's host drive taken back: delete the host drive, mirvane removes the spare's drive", {},
     kRaid5H, "0x10010004", 4, "Drive 0|Drive 1|Drive 2|Drive 3", "0\tRAID5\t",
     {Run(Delete(0), 0), RemoveLogical(3), Run(kRaid5H, 0, kZeroCreated)}, "Drive 0|Drive 1|Drive 2|Drive 3",
     "0\tX5H\t"},
    {"4H create, its array made: mirvane removes the array, the deletes free its disks and the spare's", {}, kRaid4H,
     "0x10000010", 1, "Drive 0|Drive 1|Drive 2|Drive 3", "3\tPD_A003\t",
     {RemoveArray(0), Run(Delete(0), 0), Run(Delete(1), 0), Run(Delete(2), 0), Run(Delete(3), 0),
      Run(kRaid4H, 0, kZeroCreated)},
     "Drive 0|Drive 1|Drive 2|Drive 3", "0\tX4H\t"},
    {"array delete, its host drive gone: mirvane removes the array", {kRaid5}, Delete(0), "0x10010004", 1,
     "Drive 0|Drive 1|Drive 2|Free", "No Host Drives",
     {Run(Delete(0), 1, kNothingToDelete), RemoveArray(0), Run(kReset, 0)}, "Free|Free|Free|Free", "No Host Drives"},
    {"array delete, the array gone and a disk's host drive under its number: the delete again, mirvane removes the rest",
     {kRaid5}, Delete(0), "0x10010003", 1, "Drive 0|Drive 1|Drive 2|Free", "0\tPD_A000\t",
     {Run(Delete(0), 0), RemoveLogical(1), RemoveLogical(2)}, "Free|Fragment|Fragment|Free", "No Host Drives"},
    {"array delete, the host drive under its number released too: delete the others, mirvane removes the rest",
     {kRaid5}, Delete(0), "0x10010004", 2, "Drive 0|Drive 1|Drive 2|Free", "1\tPD_A001\t",
     {Run(Delete(0), 1, kNoSuchDrive), Run(Delete(1), 0), Run(Delete(2), 0), RemoveLogical(0)},
     "Fragment|Free|Free|Free", "No Host Drives"},
    {"RAID-10 delete, the array gone: the delete again, mirvane removes the RAID-1 drive left", {kRaid10}, Delete(0),
     "0x10010003", 1, "Drive 0|Drive 1|Drive 2|Drive 3", "0\tLD_000\t",
     {Run(Delete(0), 0), RemoveArray(2), RemoveLogical(2), Run(kReset, 0)}, "Free|Free|Free|Free",
     "No Host Drives"},
    {"RAID-1 renumber, its table taken: mirvane removes the RAID-1 drive", {kRaid1}, kRenumber, "0x10010004", 1,
     "Drive 0|Drive 1|Free|Free", "No Host Drives",
     {Run(kRenumber, 1, kNothingToRenumber), RemoveArray(0), RemoveLogical(0), Run(kReset, 0)},
     "Free|Free|Free|Free", "No Host Drives"},
    {"array renumber, the array renumbered: mirvane removes the array", {kRaid5}, kRenumber, "0x10000019", 1,
     "Drive 3|Drive 1|Drive 2|Free", "No Host Drives",
     {Run(kRenumber, 1, kNothingToRenumber), RemoveArray(3), Run(kReset, 0)}, "Free|Free|Free|Free",
     "No Host Drives"},
};

class KilledRunInConsole : public tui::testing::mirvaneSession, public ::testing::WithParamInterface<ConsoleCase> {
protected:
    void TearDown() override
    {
        mirvaneSession::TearDown();
        service.reset();
    }
    // Removes the drive numbered `drive` of the logical (else the array)
    // drive list with mirvane, started at the first removal.
    void removeInConsole(bool logical, int drive)
    {
        if (!tmux) {
            ASSERT_NO_FATAL_FAILURE(launch());
            toList();
            tmux->sendKeys("Enter");
            // The console opens in Express or Advanced Setup, as it chooses.
            ASSERT_TRUE(tmux->waitForAny({" Express Setup ", " Advanced Setup "}, configurationReadMs))
                << tmux->capture();
            if (shows("─ Express Setup ─"))
                tmux->sendKeys("4");
            ASSERT_TRUE(tmux->waitFor("─ Advanced Setup ─")) << tmux->capture();
        } else {
            tmux->sendKeys("Escape");
            ASSERT_TRUE(tmux->waitFor("─ Advanced Setup ─")) << tmux->capture();
        }
        tmux->sendKeys(logical ? "l" : "a");  // Configure Logical Drives, Configure Array Drives
        const std::string list = logical ? " Select Logical Drive " : " Select Array Drive ";
        ASSERT_TRUE(tmux->waitFor(list)) << tmux->capture();
        std::string pane;
        ASSERT_TRUE(tmux->waitStill(pane, redrawMs)) << pane;
        const int line = LineOfDrive(pane, drive);
        ASSERT_GE(line, 0) << "no drive " << drive << " in the list\n" << pane;
        tmux->sendKeys("Home");
        tmux->repeatKey("Down", line);
        tmux->sendKeys("Enter");
        // The menu's title in its frame (the list's title holds the words too).
        const std::string menu = logical ? "─ Log. Drive ─" : "─ Array Drive ─";
        ASSERT_TRUE(tmux->waitFor(menu)) << tmux->capture();
        tmux->sendKeys("r");
        ASSERT_NO_FATAL_FAILURE(dismiss("Do you really want to remove", "y"));
        ASSERT_TRUE(waitGone(menu)) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(list)) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    }
    std::unique_ptr<DaemonSandbox> service;
};

TEST_P(KilledRunInConsole, TheWayTheReadmeNamesClearsWhatItLeft)
{
    const ConsoleCase& c = GetParam();
    SCOPED_TRACE(c.title);
    ASSERT_NO_FATAL_FAILURE(mount(kStrictFourDisks));
    service = std::make_unique<DaemonSandbox>();
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(*service, *sim));
    if (!c.first.empty()) {
        Args quiet = c.first;
        quiet.push_back("-q");
        ASSERT_EQ(RunTool(quiet, sim->root()).exitCode, 0);
    }
    ASSERT_NO_FATAL_FAILURE(KillAt(*sim, c.killed, c.key, c.after));
    EXPECT_NE(sim->state(), "") << "the killed run's access is held";
    EXPECT_EQ(UsedColumn(*sim), c.usedLeft);
    const std::string leftTable = RunTool({"-s", "-CTR:0"}, sim->root()).out;
    EXPECT_NE(leftTable.find(c.tableLeft), std::string::npos) << leftTable;

    for (const ClearStep& step : c.clear) {
        if (step.kind != ClearStep::Tool) {
            ASSERT_NO_FATAL_FAILURE(removeInConsole(step.kind == ClearStep::RemoveLogicalDrive, step.drive));
            continue;
        }
        const ToolResult r = RunTool(step.args, sim->root());
        EXPECT_EQ(r.exitCode, step.exitCode) << r.err;
        ASSERT_NO_FATAL_FAILURE(ExpectErrEnds(r, step.errEnd));
        EXPECT_EQ(sim->state(), "") << "the killed run's access given back: " << r.err;
    }
    EXPECT_EQ(sim->state(), "");
    EXPECT_EQ(UsedColumn(*sim), c.usedAfter);
    const std::string table = RunTool({"-s", "-CTR:0"}, sim->root()).out;
    EXPECT_NE(table.find(c.table), std::string::npos) << table;
    EXPECT_EQ(service->serviceExit(std::chrono::milliseconds(0)), -1) << "the service still runs";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledRunInConsole, ::testing::ValuesIn(kConsoleCases), CaseName());

}  // namespace
