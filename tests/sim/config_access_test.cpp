// The emulated controller's configuration access, page steps, disk change
// bracket, load of all drives and scans say no as a controller would, keep
// their state in the state file, and strict mode notes changes made without
// access.
#include "controller_firmware.h"
#include "driver.h"
#include "driver_exchange.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kzmsim;
using simtest::Bytes;
using simtest::CH0;
using simtest::CTRL;
using simtest::sendIoctl;
using simtest::word;

namespace {

// Builds Driver instances from JSON scenarios, drives the emulated controllers with sequences of
// Step records, and checks each reply status and the text the driver returns from stateText. run
// sends each Step one of three ways: a control line write, a driver-level access reset, or an
// ioctl to the step's controller entry. Its result is compared with the status the step expects.
// All held state lives inside one Driver, so cases that must not affect each other build their
// own. ALL serves both as a target and as a record word meaning every drive.
constexpr uint32_t ALL = 0xFFFFFFFF;
constexpr uint32_t kReset = 0xFFFFFFFE;    // step marker: the access reset (opcode 6) of host drive `target`
constexpr uint32_t kControl = 0xFFFFFFFD;  // step marker: a control line, status 1 accepted, 0 refused

// Controller entry 0 uses the new profile with two channels of kinds 2 and 3, one device each, and
// logical drive 2 over member [0, 0]. Entry 1 uses the old profile. A parse failure is reported
// with its error text, but the scenario is still returned.
Scenario accessMachine(bool strict = false)
{
    Scenario s;
    std::string error;
    // The flag is spliced into the raw JSON as a bare literal, so it must stay the unquoted text
    // true or false.
    const std::string flag = strict ? "true" : "false";
    EXPECT_TRUE(parseScenario(R"({"controllers": [
        {"entry": 0, "profile": "new", "strict": )" + flag + R"(,
         "channels": [{"kind": 2, "devices": [{"target": 0}]}, {"kind": 3, "devices": [{"target": 1}]}],
         "logicalDrives": [{"number": 2, "type": 0, "name": "TWO", "members": [[0, 0]]}]},
        {"entry": 1, "profile": "old"}]})",
                              s, error))
        << error;
    return s;
}

// Sends a command record for the cache service with the access reset opcode, carrying the host
// drive number in the REC_PARAM_SIZE field. It is written to minor 0 and the reply is read back.
// The status word comes from a zeroed buffer, so a reply that never fills it reads as 0.
uint32_t resetAccess(Driver& d, uint16_t hostDrive)
{
    Bytes rec = simtest::driverRecord(DRVREQ_COMMAND);
    wire::put16(rec.data(), REC_SERVICE, SVC_CACHE);
    wire::put16(rec.data(), REC_OPCODE, OP_ACCESS_RESET);
    wire::put16(rec.data(), REC_PARAM_SIZE, hostDrive);
    EXPECT_EQ(d.writeRequest(0, rec.data(), rec.size(), 0), static_cast<long>(rec.size()));
    Bytes reply(REPLY_SIZE, 0);
    d.readReply(0, reply.data(), reply.size(), 0);
    return wire::get32(reply.data(), REPLY_STATUS);
}

// An all-zero 380-byte page whose first word holds its own length, 380, as the page write (0x2B)
// takes it.
Bytes page()
{
    Bytes p(380, 0);
    wire::put32(p.data(), 0, 380);
    return p;
}

// Fields follow aggregate order, so a step written {key, target, param, status, nullptr, 1} goes
// to entry 1, the old-profile controller. The param buffer also receives the reply.
struct Step {
    uint32_t key;
    uint32_t target;
    Bytes param;
    uint32_t status;
    const char* line = nullptr;  // the control line of a kControl step
    int entry = 0;
};

// A control step has no target or param. Its status is 1 when the line is expected to be taken and
// 0 when it is expected to be refused.
Step controlStep(const char* line, bool accepted) { return {kControl, 0, {}, accepted ? 1u : 0u, line}; }

// Takes the Step by non-const reference because sendIoctl writes the reply into its param. For
// control lines, any non-positive writeControl result, including a negative refusal, counts as 0.
uint32_t run(Driver& d, Step& s)
{
    if (s.key == kControl) {
        const std::string text = s.line;
        return writeControl(d, text.data(), text.size()) > 0 ? 1 : 0;
    }
    if (s.key == kReset)
        return resetAccess(d, static_cast<uint16_t>(s.target));
    return sendIoctl(d, s.entry, s.key, s.target, s.param);
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Strict controller 0 with a RAID-5 array over logical drives 0 to 2, building.
Scenario strictRaid5()
{
    Scenario s;
    std::string error;
    EXPECT_TRUE(parseScenario(R"({"controllers": [{"entry": 0, "profile": "new", "strict": true,
        "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}]}],
        "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]},
                          {"number": 2, "members": [[0, 2]]}],
        "arrays": [{"type": 5, "drives": [0, 1, 2], "state": "build"}]}]})",
                              s, error))
        << error;
    return s;
}

// Whether the state file notes a fault of the key on the target.
bool notesFault(const Driver& d, uint32_t key, uint32_t target)
{
    // Formats the exact line the state file uses for a fault on entry 0, for example key 8 and
    // target 2 give "0 fault 0x00000008 0x00000002\n". The trailing newline keeps one target from
    // matching as a prefix of a longer line.
    char fault[64];
    std::snprintf(fault, sizeof fault, "0 fault 0x%08X 0x%08X\n", key, target);
    return d.stateText().find(fault) != std::string::npos;
}

}  // namespace

TEST(ConfigAccess, LocksPageStepsAndBracketSayNoOutOfOrder)
{
    // Each case runs its steps in order on a fresh driver. Under "holds are all or nothing", a
    // duplicate hold, a release of an unheld drive, an unknown controller 9, and a missing or
    // non-numeric drive are all refused. A two-line write whose second line repeats the first is
    // refused whole, and the final lock of drive 1 succeeding shows that the refused write left no
    // hold of 1 behind. In the page case, commit (0x2C) and finish (0x2D) are refused before a
    // write, and commit takes only word 0.
    const Case cases[] = {
        {"leaving Maintenance Mode never entered", {{0x0D, CTRL, {}, 7}}},
        {"Maintenance Mode does not nest", {{0x0C, CTRL, {}, 1}, {0x0C, CTRL, {}, 1}, {0x0D, CTRL, {}, 1}, {0x0D, CTRL, {}, 7}}},
        {"a holder elsewhere keeps Maintenance Mode out",
         {controlStep("hold 0 4", true), {0x0C, CTRL, {}, 12}, controlStep("release 0 4", true), {0x0C, CTRL, {}, 1}}},
        {"the access reset of a host drive ends its hold only",
         {controlStep("hold 0 4", true), {0x72, 4, word(4), 12}, {0x72, 5, word(5), 1}, {kReset, 5, {}, 1},
          {0x72, 4, word(4), 12}, {kReset, 4, {}, 1}, {0x72, 4, word(4), 1}}},
        {"a hold of all keeps every lock out until the reset of all",
         {controlStep("hold 0 all", true), {0x72, 5, word(5), 12}, {0x72, ALL, word(ALL), 12}, {0x70, CTRL, {}, 12},
          {kReset, 0xFFFF, {}, 1}, {0x72, 5, word(5), 1}}},
        {"one hold keeps the whole configuration out", {controlStep("hold 0 9", true), {0x72, ALL, word(ALL), 12}}},
        {"the lock record names its target", {{0x72, 4, word(5), 7}, {0x73, 4, word(5), 7}}},
        {"unlocking all gives back every lock",
         {{0x72, 4, word(4), 1}, {0x72, 5, word(5), 1}, {0x73, ALL, word(ALL), 1}, {0x73, 4, word(4), 7},
          {0x73, ALL, word(ALL), 7}}},
        {"the host drive access nests",
         {{0x70, CTRL, {}, 1}, {0x70, CTRL, {}, 1}, {0x71, CTRL, {}, 1}, {0x71, CTRL, {}, 1}, {0x71, CTRL, {}, 7}}},
        {"the disk change bracket opens once and closes once",
         {{0x20027, CTRL, {0}, 7}, {0x20026, CTRL, {1}, 7}, {0x20026, CTRL, {0}, 1}, {0x20026, CTRL, {0}, 7},
          {0x20027, CTRL, {0}, 1}, {0x20027, CTRL, {0}, 7}}},
        {"a page is written, committed, finished",
         {{0x2C, CTRL, word(0), 7}, {0x2D, CTRL, word(0), 7}, {0x2B, CTRL, page(), 1}, {0x2D, CTRL, word(0), 7},
          {0x2C, CTRL, word(1), 7}, {0x2C, CTRL, word(0), 1}, {0x2C, CTRL, word(0), 7}, {0x2D, CTRL, word(0), 1}}},
        {"the load of all drives is the controller's",
         {{0x0B, 2, {0}, 6}, {0x0B, CTRL, {1}, 7}, {0x0B, CTRL, {0}, 1}, {0x03, CTRL, {}, 1}}},
        {"a scan names a channel of the controller",
         {{0x74, CTRL, {5, 255, 0, 0}, 6}, {0x74, 0, {0, 255, 0, 0}, 6}, {0x74, CTRL, {1, 255, 0, 0}, 1}}},
        {"a probe names the channel of its target", {{0x20000014, CH0, {1, 0, 0, 0}, 6}, {0x20000014, CH0, {0, 0, 0, 0}, 1}}},
        {"old firmware knows no host drive lock, scan or bracket",
         {{0x72, 1, word(1), 9, nullptr, 1}, {0x74, CTRL, {0, 255, 0, 0}, 9, nullptr, 1},
          {0x20026, CTRL, {0}, 9, nullptr, 1}, {0x0C, CTRL, {}, 1, nullptr, 1}}},
        {"holds are all or nothing",
         {controlStep("hold 0 4", true), controlStep("hold 0 4", false), controlStep("release 0 5", false),
          controlStep("hold 9 1", false), controlStep("hold 0", false), controlStep("hold 0 x", false),
          controlStep("release 0 all", true), controlStep("release 0 all", false),
          controlStep("hold 0 1\nhold 0 1", false),
          {0x72, 1, word(1), 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case keeps a hold or lock from one case from refusing steps in the
        // next.
        Driver d(accessMachine());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Copied because the table is const while run needs a Step it can write the reply
            // into.
            Step s = c.steps[i];
            EXPECT_EQ(run(d, s), s.status) << "step " << i;
        }
    }
}

TEST(ConfigAccess, StateFileListsWhatIsHeldUntilItIsGivenBack)
{
    Driver d(accessMachine());
    EXPECT_EQ(d.stateText(), "");
    // Entry 0 takes every kind of access, plus a hold of host drive 7, while entry 1 enters
    // Maintenance Mode and writes and commits a page.
    Step steps[] = {
        {0x0C, CTRL, {}, 1}, {0x70, CTRL, {}, 1}, {0x72, 3, word(3), 1}, {0x72, ALL, word(ALL), 1},
        {0x20026, CTRL, {0}, 1}, {0x2B, CTRL, page(), 1}, {0x0B, CTRL, {0}, 1}, {0x20, CTRL, {}, 1},
        controlStep("hold 0 7", true),
        {0x0C, CTRL, {}, 1, nullptr, 1}, {0x2B, CTRL, page(), 1, nullptr, 1}, {0x2C, CTRL, word(0), 1, nullptr, 1},
    };
    for (Step& s : steps)
        ASSERT_EQ(run(d, s), s.status);
    // The lines appear in a fixed order by kind, not in the order the steps were sent: the hold of
    // 7, taken after the hot plug, is listed before the disk change. Entry 0's lines come before
    // entry 1's.
    EXPECT_EQ(d.stateText(),
              "0 maintenance\n0 access 1\n0 lock 3\n0 lock all\n0 hold 7\n0 diskchange\n0 page written\n0 loadall\n"
              "0 hotplug\n1 maintenance\n1 page committed\n");

    // Each line is given back by its counterpart. Unlocking ALL clears both "lock 3" and "lock
    // all", 0x03 ends the load of all drives, 0x21 ends the hot plug, and the access reset of host
    // drive 7 ends its hold. Entry 0's page is committed and then finished, while entry 1 only
    // needs to finish.
    Step back[] = {
        {0x0D, CTRL, {}, 1}, {0x71, CTRL, {}, 1}, {0x73, ALL, word(ALL), 1}, {0x20027, CTRL, {0}, 1},
        {0x2C, CTRL, word(0), 1}, {0x2D, CTRL, word(0), 1}, {0x03, CTRL, {}, 1}, {0x21, CTRL, {}, 1}, {kReset, 7, {}, 1},
        {0x0D, CTRL, {}, 1, nullptr, 1}, {0x2D, CTRL, word(0), 1, nullptr, 1},
    };
    for (Step& s : back)
        ASSERT_EQ(run(d, s), s.status);
    EXPECT_EQ(d.stateText(), "");
}

TEST(ConfigAccess, StrictModeNotesChangesSentWithoutAccess)
{
    const struct {
        bool strict;
        std::vector<Step> access;  // taken before the changes
        const char* faults;
    } cases[] = {
        {false, {}, ""},
        {true, {},
         "0 fault 0x00000008 0x00000002\n0 fault 0x10010000 0x00000005\n0 fault 0x10000002 0xFFFFFFFF\n"},
        {true, {{0x0C, CTRL, {}, 1}}, ""},
        {true, {{0x72, ALL, word(ALL), 1}}, ""},
        // A host drive lock covers the drives that carry it, which the
        // host drive commands name (a carrying drive, a drive), not the host drive.
        {true, {{0x72, 4, word(4), 1}}, ""},
        {true, {{0x70, CTRL, {}, 1}}, ""},
        // A hot plug is the access of its own slot and disk requests only.
        {true, {{0x20, CTRL, {}, 1}}, "0 fault 0x00000008 0x00000002\n0 fault 0x10010000 0x00000005\n"},
    };
    for (const auto& k : cases) {
        Driver d(accessMachine(k.strict));
        std::string state;
        // Copied because the case table is const and run writes the reply into the Step.
        for (Step s : k.access) {
            ASSERT_EQ(run(d, s), s.status);
        }
        Bytes name(8, 'N');
        // In strict mode a change without access is only noted, so the status is still 1.
        EXPECT_EQ(sendIoctl(d, 0, 0x08, 2, name), 1u) << "the change still runs";
        Bytes none;
        sendIoctl(d, 0, 0x10010000, 5, none);
        Bytes slot = {0, 5, 0, 0, 0};  // channel number, target ID, LUN, no host drive
        // A slot request with target ALL and a record naming channel 0, target 5, LUN 0.
        sendIoctl(d, 0, 0x10000002, ALL, slot);
        Bytes info(57, 0);
        sendIoctl(d, 0, 0x07, 2, info);  // reads change nothing
        const std::string text = d.stateText();
        std::string faults;
        // Collects only the lines starting with "0 fault", each up to and including its newline,
        // so access lines such as "0 maintenance" stay out of the comparison.
        for (size_t at = 0; (at = text.find("0 fault", at)) != std::string::npos;) {
            const size_t end = text.find('\n', at) + 1;
            faults += text.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(faults, k.faults);
    }
}

// A command whose record's first byte is a code changes the array only
// with a code other than the progress query (3): in strict mode a query of
// a build, rebuild or parity verify is a read, a start or abort a change.
TEST(ConfigAccess, StrictModeTakesAProgressQueryAsARead)
{
    // One scenario is parsed once and shared, while the drivers are built per case.
    const Scenario s = strictRaid5();
    const struct {
        const char* what;
        uint32_t key;
        uint8_t code;
        bool change;
    } cases[] = {
        {"array or mirror build query", 0x10000009, 3, false},
        {"build query", 0x1000001A, 3, false},
        {"rebuild query", 0x1000001B, 3, false},
        {"parity verify query", 0x1000001C, 3, false},
        {"destructive build query", 0x10000033, 3, false},
        {"parity recalculation", 0x1000001A, 0, true},
        {"parity verify start", 0x1000001C, 0, true},
        {"parity verify abort", 0x1000001C, 2, true},
        {"another code of the array or mirror state command", 0x10000009, 1, true},
    };
    for (const auto& k : cases) {
        Driver d(s);  // each case on its own controller
        // Only the first byte, the code, varies. A fault noted for key and target 0 is what marks
        // the command as a change.
        Bytes record = {k.code, 0, 0, 0};
        sendIoctl(d, 0, k.key, 0, record);
        EXPECT_EQ(k.change, notesFault(d, k.key, 0)) << k.what << "\n" << d.stateText();
    }
}

// The pool access flag of a drive or array is written with a record of 1
// or 0 and read with 0xFFFFFFFF: in strict mode a write sent without access
// is a change of that drive, a read never is. The controller parameter
// names the controller: its write is a setting, no drive change.
TEST(ConfigAccess, StrictModeTakesAPoolAccessFlagWriteAsAChange)
{
    const Scenario s = strictRaid5();
    Bytes parameterRead(10, 0);
    // The write record differs from the read only at byte 8. The table expects neither of them to
    // note a fault.
    wire::put32(parameterRead.data(), 0, 1);  // kind 1, the non-build mode
    Bytes parameterWrite = parameterRead;
    parameterWrite[8] = 1;
    const struct {
        const char* what;
        uint32_t key;
        uint32_t target;
        Bytes record;
        bool change;
    } cases[] = {
        {"array flag read", 0x1000000A, 0, word(ALL), false},
        {"array flag on", 0x1000000A, 0, word(1), true},
        {"array flag off", 0x1000000A, 0, word(0), true},
        {"drive flag read", 0x63, 0, word(ALL), false},
        {"drive flag on", 0x63, 0, word(1), true},
        {"drive flag off", 0x63, 0, word(0), true},
        {"controller parameter read", 0x6E, CTRL, parameterRead, false},
        {"controller parameter write", 0x6E, CTRL, parameterWrite, false},
    };
    for (const auto& k : cases) {
        Driver d(s);  // each case on its own controller
        Bytes record = k.record;
        sendIoctl(d, 0, k.key, k.target, record);
        EXPECT_EQ(k.change, notesFault(d, k.key, k.target)) << k.what << "\n" << d.stateText();
    }
    // Under access the same write is no fault, and it changes the flag.
    Driver d(s);
    Step lock = {0x0C, CTRL, {}, 1};
    ASSERT_EQ(run(d, lock), 1u);
    Bytes on = word(1);
    EXPECT_EQ(sendIoctl(d, 0, 0x1000000A, 0, on), 1u);
    Bytes read = word(ALL);
    // A record of ALL asks for the flag, and the reply's first word holds it.
    ASSERT_EQ(sendIoctl(d, 0, 0x1000000A, 0, read), 1u);
    EXPECT_EQ(wire::get32(read.data(), 0), 1u) << "the flag was written";
    EXPECT_EQ(d.stateText(), "0 maintenance\n") << "no fault under Maintenance Mode";
}

TEST(ConfigAccess, InsertedDisksJoinTheListWhenScanned)
{
    Driver d(accessMachine());
    // A refused control write restores every controller: look the firmware up each time.
    const auto fw = [&d]() -> ControllerFirmware& { return *d.firmware(0); };
    // Targets 3, 5 and 4 go onto controller 0's first channel out of order. Each waits in the
    // unscanned list until a scan.
    const std::string insert = "insert 0 0 3\ninsert 0 0 5\ninsert 0 0 4";
    ASSERT_GT(writeControl(d, insert.data(), insert.size()), 0);
    // Going by the insert lines, 0x20300 is the address used for channel 0, target 3.
    EXPECT_EQ(fw().deviceAt(0x20300), nullptr);
    EXPECT_NE(fw().unscannedAt(0x20300), nullptr);
    Bytes presence = {0, 3, 0, 0};
    ASSERT_EQ(sendIoctl(d, 0, 0x20000025, CH0, presence), 1u);
    EXPECT_EQ(presence[3], 1) << "the bus answers for a waiting disk";
    const std::string taken = "insert 0 0 3";
    // A negative return means the write was refused. Per the note above, the controllers are then
    // restored, which is why fw() is looked up anew.
    EXPECT_LT(writeControl(d, taken.data(), taken.size()), 0) << "the ID is taken by the waiting disk";

    // A scan naming target 4 brings in only that disk, and target 3 keeps waiting.
    Bytes one = {0, 4, 0, 0};
    ASSERT_EQ(sendIoctl(d, 0, 0x74, CTRL, one), 1u);
    EXPECT_NE(fw().deviceAt(0x20400), nullptr);
    EXPECT_EQ(fw().deviceAt(0x20300), nullptr);
    // Target 255 scans every waiting disk. The channel then holds the scenario's target 0 plus 3,
    // 4 and 5, sorted: 0x000, 0x300, 0x400, 0x500.
    Bytes all = {0, 255, 0, 0};
    ASSERT_EQ(sendIoctl(d, 0, 0x74, CTRL, all), 1u);
    ASSERT_EQ(fw().channels[0].devices.size(), 4u);
    EXPECT_EQ(fw().channels[0].devices[1].entry, 0x300) << "kept in target order";
    EXPECT_EQ(fw().channels[0].devices[3].entry, 0x500);
    EXPECT_TRUE(fw().channels[0].unscanned.empty());

    // Pulled before any scan, a waiting disk leaves as well.
    const std::string pull = "insert 0 0 6\npull 0 0 6";
    ASSERT_GT(writeControl(d, pull.data(), pull.size()), 0);
    EXPECT_TRUE(fw().channels[0].unscanned.empty());

    // Old firmware probes one address; the load of all drives reads every disk.
    const auto old = [&d]() -> ControllerFirmware& { return *d.firmware(1); };
    const std::string oldInsert = "insert 1 0 2\ninsert 1 1 3";
    ASSERT_GT(writeControl(d, oldInsert.data(), oldInsert.size()), 0);
    // The probe of target 2 on the first channel brings that disk in at once, but not the disk
    // inserted on channel 1 at target 3.
    Bytes probe = {0, 2, 0, 0};
    ASSERT_EQ(sendIoctl(d, 1, 0x20000014, CH0, probe), 1u);
    EXPECT_EQ(probe[3], 1);
    EXPECT_NE(old().deviceAt(0x20200), nullptr);
    EXPECT_EQ(old().deviceAt(0x30300), nullptr);
    Bytes zero = {0};
    // The load of all drives (0x0B with 0), ended by 0x03, reads the channel 1 disk in as well.
    ASSERT_EQ(sendIoctl(d, 1, 0x0B, CTRL, zero), 1u);
    Bytes nothing;
    ASSERT_EQ(sendIoctl(d, 1, 0x03, CTRL, nothing), 1u);
    EXPECT_NE(old().deviceAt(0x30300), nullptr);
}

TEST(ConfigAccess, DriverLocksAreKeptPerController)
{
    Driver d(accessMachine());
    // Flag 1 takes the lock, the count gives how many 16-bit host drive numbers follow in
    // REC_LOCK_LIST, here 4 and then 1. The request goes to minor 1, so the lines carry controller
    // 1.
    Bytes lock = simtest::driverRecord(DRVREQ_LOCK_HOST_DRIVES);
    lock[REC_LOCK_FLAG] = 1;
    lock[REC_LOCK_COUNT] = 2;
    wire::put16(lock.data(), REC_LOCK_LIST, 4);
    wire::put16(lock.data(), REC_LOCK_LIST + 2, 1);
    ASSERT_GT(d.writeRequest(1, lock.data(), lock.size(), 0), 0);
    Bytes channel = simtest::driverRecord(DRVREQ_LOCK_CHANNEL);
    channel[REC_LOCK_FLAG] = 1;
    channel[REC_LOCK_COUNT] = 0;
    ASSERT_GT(d.writeRequest(0, channel.data(), channel.size(), 0), 0);
    // Host drives are listed in ascending order, 1 before 4, whatever their order in the request.
    EXPECT_EQ(d.stateText(), "0 driver channel 0\n1 driver hostdrive 1\n1 driver hostdrive 4\n");
    // Resending the same records with flag 0 gives back both locks, leaving the state empty.
    lock[REC_LOCK_FLAG] = 0;
    channel[REC_LOCK_FLAG] = 0;
    ASSERT_GT(d.writeRequest(1, lock.data(), lock.size(), 0), 0);
    ASSERT_GT(d.writeRequest(0, channel.data(), channel.size(), 0), 0);
    EXPECT_EQ(d.stateText(), "");
}

TEST(PageFlash, ACommitWaitsForTheFlashRoundItsRecordNames)
{
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(R"({"controllers": [{"entry": 0, "profile": "new", "pagesToFlash": true}]})", s, error))
        << error;
    Driver d(s);
    Bytes word(4, 0);
    // The reply's first word is the log state, which the flash records below must repeat.
    ASSERT_EQ(sendIoctl(d, 0, 0x2000002F, 0x2FFFF, word), 1u);
    const uint32_t logState = wire::get32(word.data(), 0);
    Bytes page(380, 0);
    wire::put32(page.data(), 0, 380);
    wire::put32(page.data(), 4, 0xFFFFFFFF);
    ASSERT_EQ(sendIoctl(d, 0, 0x29, CTRL, page), 1u);
    // The 0x29 reply comes back in the same buffer, so the length word is put back before the page
    // write.
    wire::put32(page.data(), 0, 380);
    ASSERT_EQ(sendIoctl(d, 0, 0x2B, CTRL, page), 1u);

    Bytes zero(4, 0);
    // With pagesToFlash set, a written page cannot be committed until a flash round has finished.
    EXPECT_EQ(sendIoctl(d, 0, 0x2C, CTRL, zero), 0xFFF4u) << "the page must go through the flash first";
    Bytes ask(4, 0);
    // The first word of the reply is the handle that the records below must name.
    ASSERT_EQ(sendIoctl(d, 0, 0x44, CTRL, ask), 1u);
    const uint32_t handle = wire::get32(ask.data(), 0);
    // A 44-byte record: its length at offset 0, the value 1 at offset 4, the log state at 8 and
    // the handle at 24.
    auto record = [&](uint32_t state, uint32_t h) {
        Bytes r(44, 0);
        wire::put32(r.data(), 0, 44);
        wire::put32(r.data(), 4, 1);
        wire::put32(r.data(), 8, state);
        wire::put32(r.data(), 24, h);
        return r;
    };
    // 0x2E is accepted only when both the log state and the handle match the session's. A handle
    // of 0xFFFFFFFF is refused like any other wrong handle.
    struct { const char* name; Bytes rec; uint32_t status; } cases[] = {
        {"another log state", record(logState + 1, handle), 7},
        {"another handle", record(logState, handle + 1), 7},
        {"no handle", record(logState, 0xFFFFFFFF), 7},
        {"the session's handle", record(logState, handle), 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(sendIoctl(d, 0, 0x2E, CTRL, c.rec), c.status) << c.name;
    Bytes open = record(logState, handle);
    // Opening with 0x47 is not enough. Only after the close with 0x48 does the commit go through,
    // and the finish after it.
    ASSERT_EQ(sendIoctl(d, 0, 0x47, CTRL, open), 1u);
    EXPECT_EQ(sendIoctl(d, 0, 0x2C, CTRL, zero), 0xFFF4u) << "not before the session is closed";
    Bytes close = record(logState, handle);
    ASSERT_EQ(sendIoctl(d, 0, 0x48, CTRL, close), 1u);
    EXPECT_EQ(sendIoctl(d, 0, 0x2C, CTRL, zero), 1u);
    EXPECT_EQ(sendIoctl(d, 0, 0x2D, CTRL, zero), 1u);
}
