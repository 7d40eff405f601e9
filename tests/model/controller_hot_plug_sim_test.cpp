// Hot plug end to end over the mounted emulator: the slot request, finding
// the newly plugged disk, making a drive of it, the retried begin and the
// free target mask.
#include "controller.h"
#include "ctl_commands.h"
#include "model_errors.h"
#include "phys_drive_sim_test.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Adds to PhysDriveSimTest a controller opener and a reader of the emulator's command log, which
// the hot plug tests use to check which commands were sent, in what order, and with what status.
class HotPlugSimTest : public PhysDriveSimTest {
protected:
    // Opens one kind-2 channel whose own ID is 7, with disks at targets 0 and 1. It returns
    // nullptr unless the first Refresh returns 1, so one ASSERT_NE in each test covers both the
    // open and the first read.
    CController* Open()
    {
        CController* c = OpenController(
            R"({"entry": 0, "profile": "new", "channels": [{"kind": 2, "ownId": 7, "devices": [{"target": 0}, {"target": 1}]}]})");
        return c != nullptr && c->Refresh() == 1 ? c : nullptr;
    }

    // {key, status} of every command logged from line `from` on.
    std::vector<std::pair<uint32_t, uint32_t>> SentSince(size_t from) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // The log is copied once, so later commands logged while the loop runs do not shift the
        // indexes it reads.
        const std::vector<std::string> log = sim_->log();
        for (size_t i = from; i < log.size(); ++i) {
            std::vector<std::string> f;
            std::stringstream in(log[i]);
            // Each log line is split on tabs. Field 5 is read as the hex command key and field 9
            // as the hex status, and only the low 16 bits of the status are kept. For example, a
            // status field of 0x00010001 becomes 1.
            for (std::string field; std::getline(in, field, '\t');)
                f.push_back(field);
            out.emplace_back(static_cast<uint32_t>(std::stoul(f[5], nullptr, 16)),
                             static_cast<uint32_t>(std::stoul(f[9], nullptr, 16)) & 0xFFFF);
        }
        return out;
    }
};

// Queries the array's build or rebuild until it is ready.
bool RunToReady(CController* c, int number)
{
    // Tries at most 40 rounds. It returns false if the array number no longer resolves, if a
    // progress query does not return 1, or if the array is still not ready after the last round.
    // It returns true only when State() reads ready at the top of a round.
    for (int round = 0; round < 40; ++round) {
        const int a = c->FindArrayDrive(number);
        if (a < 0)
            return false;
        if (c->arrayDrives[a].State() == ARSTATE_READY)
            return true;
        ProgressRequest r;
        r.operation = PROGRESS_QUERY;
        // The progress call follows the current state: the rebuild query while the state is
        // ARSTATE_REBUILD, otherwise the build query.
        const bool rebuild = c->arrayDrives[a].State() == ARSTATE_REBUILD;
        if ((rebuild ? c->arrayDrives[a].GetRebuildProgress(&r) : c->arrayDrives[a].GetBuildProgress(&r)) != 1)
            return false;
    }
    return false;
}

using Sent = std::vector<std::pair<uint32_t, uint32_t>>;

// With no logical drive (-1) and no locks, the whole path runs: prepare, insert, find, and
// initialize. The new logical drive is checked both by its number and by the disk's back link.
TEST_F(HotPlugSimTest, ScsiHotPlugWithoutLocksMakesADriveOfTheNewDisk)
{
    CController* c = Open();
    ASSERT_NE(c, nullptr);
    size_t from = sim_->log().size();
    ASSERT_EQ(c->PrepareHotPlug(0, 4, -1, 0, 0), 1);
    // Preparing sends exactly two commands, 0x20 and then 0x10000002, both answered with status 1.
    // No lock command appears between them.
    EXPECT_EQ(SentSince(from), (Sent{{0x20, 1}, {0x10000002, 1}}));
    EXPECT_EQ(sim_->readFile("kzmsim/state"), "0 hotplug\n");

    ASSERT_TRUE(sim_->control("insert 0 0 4"));
    int t = 4;
    // t goes in as the slot that was prepared, target 4. The controller's error word is streamed
    // in hex so that a failure shows the code.
    ASSERT_EQ(c->FindNewDisk(0, &t, 0, 2), 1) << std::hex << c->error;
    int number = -1;
    ASSERT_EQ(c->InitializeNewDisk(0, 4, &number, 0, 1, 2), 1) << std::hex << c->error;
    EXPECT_GE(number, 0);
    const int ld = c->FindLogicalDrive(number);
    ASSERT_GE(ld, 0);
    const int disk = c->FindPhysDrive(0, 4, 0);
    ASSERT_GE(disk, 0);
    // The disk found at channel 0, target 4, LUN 0 must point back to the logical drive that was
    // just created, not merely exist.
    EXPECT_EQ(c->physDrives[disk].logDriveIndex, ld);
    // The hot plug has ended: a new one begins at once.
    EXPECT_EQ(ctl_begin_hot_plug(0, 0), 0u);
    EXPECT_EQ(ctl_end_hot_plug(0, 0), 0u);
}

TEST_F(HotPlugSimTest, AddingWithMaintenanceRunsTheDriveCommandInsideTheAccess)
{
    CController* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->PrepareHotPlug(0, 4, -1, 0, 0), 1);
    ASSERT_TRUE(sim_->control("insert 0 0 4"));
    const int before = c->GetFreeDriveNumber(0);
    int number = -1;
    const size_t from = sim_->log().size();
    // The fourth argument is 1 here, where the previous test passed 0. With it, the number stays
    // at -1 and the drive command is wrapped in a configuration access.
    ASSERT_EQ(c->AddNewDisk(0, 4, &number, 1, 1, 2), 1) << std::hex << c->error;
    EXPECT_EQ(number, -1);  // with maintenance the number is not handed out
    const Sent sent = SentSince(from);
    // Returns the index of the first logged command with this key, or -1. Because at(0x24) is
    // asserted non-negative first, the two EXPECT_LT lines that follow check real order: 0x24
    // before 0x0F before 0x03.
    const auto at = [&](uint32_t key) {
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].first == key)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at(0x24), 0);
    EXPECT_LT(at(0x24), at(0x0F));
    EXPECT_LT(at(0x0F), at(0x03));
    // An empty state file means that no hot plug, access, or lock remains after AddNewDisk
    // returns.
    EXPECT_EQ(sim_->readFile("kzmsim/state"), "");
    // 0x0F takes the drive away again: the disk stays, taken into the list, in no drive.
    EXPECT_LT(c->FindLogicalDrive(before), 0);
    const int disk = c->FindPhysDrive(0, 4, 0);
    ASSERT_GE(disk, 0);
    EXPECT_LT(c->physDrives[disk].logDriveIndex, 0);
}

// One FindNewDisk case: what to insert at target 4, the minimum capacity to ask for, and the
// expected error (0 for success).
struct FindCase {
    const char* insert;   // control command, or nullptr for an empty slot
    uint32_t minimum;
    uint32_t error;
};

// The cases are an empty slot; a disk with 4096 in its fifth control field, which is refused as
// too small even with a zero minimum; 5000 against a minimum of 6000, which is refused; and 5000
// against 5000, which passes, so an equal capacity meets the minimum.
constexpr FindCase kFindCases[] = {
    {nullptr, 0, MODERR_DISK_NOT_FOUND},
    {"insert 0 0 4 100000 4096", 0, MODERR_DISK_TOO_SMALL},
    {"insert 0 0 4 5000", 6000, MODERR_DISK_TOO_SMALL},
    {"insert 0 0 4 5000", 5000, 0},
};

TEST_F(HotPlugSimTest, FindNewDiskChecksPresenceSectorSizeAndCapacity)
{
    for (const FindCase& k : kFindCases) {
        SCOPED_TRACE(k.insert ? k.insert : "empty");
        CController* c = Open();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->PrepareHotPlug(0, 4, -1, 0, 0), 1);
        if (k.insert) {
            ASSERT_TRUE(sim_->control(k.insert));
        }
        int t = 4;
        // FindNewDisk returns 1 exactly when no error is expected. The error word is compared in
        // every case, so success must leave it at 0.
        EXPECT_EQ(c->FindNewDisk(0, &t, k.minimum, 2), k.error == 0 ? 1 : 0);
        EXPECT_EQ(c->error, k.error);
        // A failure ends the hot plug; success leaves it running.
        EXPECT_EQ(ctl_begin_hot_plug(0, 0) == 0, k.error != 0);
        // EndHotPlug runs in every case, whether or not the hot plug was still running, so the
        // next Open does not meet a leftover hot plug.
        c->EndHotPlug();
    }
}

TEST_F(HotPlugSimTest, BeginRetriesOnceAfterEnding)
{
    CController* c = Open();
    ASSERT_NE(c, nullptr);
    // Started directly through the command layer, outside the controller object, so that
    // BeginHotPlug meets a hot plug it does not know about.
    ASSERT_EQ(ctl_begin_hot_plug(0, 0), 0u);  // a hot plug left running
    const size_t from = sim_->log().size();
    ASSERT_EQ(c->BeginHotPlug(0, -1, 0, 0), 1);
    // The first begin is answered with 8. One end (0x21) follows, then a second begin that gets
    // status 1. The retry happens once and is not repeated.
    EXPECT_EQ(SentSince(from), (Sent{{0x20, 8}, {0x21, 1}, {0x20, 1}}));
    c->EndHotPlug();
}

TEST_F(HotPlugSimTest, FreeTargetMaskConsidersAtMost128Targets)
{
    CController* c = Open();
    ASSERT_NE(c, nullptr);
    // Byte 1 of the request asks for 200 targets. The answer in byte 2 is capped at 128, and the
    // mask starts at byte 4.
    uint8_t r[20] = {0, 200};
    ASSERT_EQ(c->GetFreeTargetMask(r), 1);
    EXPECT_EQ(r[2], 128);
    // The mask holds one bit per target, low bit first. 0x7C sets bits 2 to 6, leaving clear bit 0
    // and bit 1 for the disks and bit 7 for the controller's own ID.
    EXPECT_EQ(r[4], 0x7C);  // disks at 0 and 1, the controller itself at 7
    // Bytes 5 to 19 are 15 bytes, or 120 bits, which covers targets 8 to 127 as free. Together
    // with byte 4 that makes the 128 targets reported in byte 2.
    for (int i = 5; i < 20; ++i)
        EXPECT_EQ(r[i], 0xFF);
}

TEST_F(HotPlugSimTest, NoFreeDriveNumberEndsTheHotPlug)
{
    CController* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->PrepareHotPlug(0, 4, -1, 0, 0), 1);
    // With the free list emptied, no logical drive number can be handed out, so InitializeNewDisk
    // has to fail before making a drive.
    c->freeDrives.SetSize(0);
    int number = -1;
    EXPECT_EQ(c->InitializeNewDisk(0, 4, &number, 0, 0, 2), 0);
    EXPECT_EQ(c->error, MODERR_NO_SPACE);
    // The begin succeeds, which shows that the failure also ended the hot plug.
    EXPECT_EQ(ctl_begin_hot_plug(0, 0), 0u);
    EXPECT_EQ(ctl_end_hot_plug(0, 0), 0u);
}

// Two Fibre Channel channels: disks at 0, 1 and 3 on the first, at 1 on the second.
constexpr const char* kFibre = R"({"entry": 0, "profile": "new", "channels": [
    {"kind": 3, "devices": [{"target": 0}, {"target": 1}, {"target": 3}]},
    {"kind": 3, "devices": [{"target": 1}]}]})";

// The "fail" command and a Refresh leave target 3 known to the controller but absent. "restore"
// then brings it back, and a search with t = -1 picks target 3 as the newly present disk.
TEST_F(HotPlugSimTest, FibreSearchFindsADiskThatWasKnownButAbsent)
{
    CController* c = OpenController(kFibre);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(sim_->control("fail 0 0 3"));
    ASSERT_EQ(c->Refresh(), 1);
    ASSERT_EQ(c->PrepareHotPlug(0, 3, -1, 0, 0), 1) << std::hex << c->error;
    ASSERT_TRUE(sim_->control("restore 0 0 3"));
    int t = -1;
    ASSERT_EQ(c->FindNewDisk(0, &t, 0, 2), 1) << std::hex << c->error;
    EXPECT_EQ(t, 3);
    c->EndHotPlug();
}

// Target 5 is prepared, but nothing is inserted. The search over known disks finds nothing new,
// leaves t at -1, reports MODERR_DISK_NOT_FOUND, and ends the hot plug.
TEST_F(HotPlugSimTest, FibreSearchAmongKnownDisksFindsNothingAndEnds)
{
    CController* c = OpenController(kFibre);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1);
    ASSERT_EQ(c->PrepareHotPlug(0, 5, -1, 0, 0), 1) << std::hex << c->error;
    int t = -1;
    EXPECT_EQ(c->FindNewDisk(0, &t, 0, 2), 0);
    EXPECT_EQ(c->error, MODERR_DISK_NOT_FOUND);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(ctl_begin_hot_plug(0, 0), 0u);  // ended
    EXPECT_EQ(ctl_end_hot_plug(0, 0), 0u);
}

// Each case gives a settle count for channel 1, whether the locked prepare should succeed, and how
// many 0x20000082 map requests should be logged. A count of 3 lets the prepare succeed after 6
// requests; a count of 100 makes it fail after 22.
TEST_F(HotPlugSimTest, LockedFibreHotPlugWaitsForTheLoopMaps)
{
    struct Case {
        uint32_t unsettled;
        bool begins;
        size_t mapRequests;  // kind 1 once, then the maps of both channels
    };
    for (const Case& k : {Case{3, true, 6}, Case{100, false, 22}}) {
        SCOPED_TRACE(k.unsettled);
        CController* c = OpenController(kFibre);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->Refresh(), 1);
        ASSERT_TRUE(sim_->control("fcloop 0 0 3"));
        ASSERT_TRUE(sim_->control("settle 0 1 " + std::to_string(k.unsettled)));
        EXPECT_EQ(c->PrepareHotPlug(0, 5, -1, 0, 1), k.begins ? 1 : 0);
        // The request count is checked in both cases, so the bound on the wait is pinned down as
        // well as the outcome.
        EXPECT_EQ(Logged(0x20000082), k.mapRequests);
        if (k.begins) {
            EXPECT_EQ(c->HotPlugChannelCount(), 2);
            EXPECT_EQ(c->HotPlugChannel(1), 1);
            EXPECT_EQ(c->HotPlugChannelFlag(1), 1);
            // The loop maps are per-target bitmasks. 0x0B sets bits 0, 1 and 3, matching the disks
            // on the first channel, and 0x02 sets bit 1 for the second channel's single disk.
            EXPECT_EQ(c->HotPlugLoopMap(0)[0], 0x0B);  // targets 0, 1 and 3
            EXPECT_EQ(c->HotPlugLoopMap(1)[0], 0x02);
            EXPECT_EQ(sim_->readFile("kzmsim/state"), "0 hotplug\n0 driver channel 0\n0 driver channel 1\n");
            c->EndHotPlug();
        } else {
            EXPECT_NE(c->error, 0u);
            // When the maps never settle, no hot plug begin (0x20) is sent at all, and the state
            // file stays empty.
            EXPECT_EQ(Logged(0x20), 0u);
        }
        EXPECT_EQ(sim_->readFile("kzmsim/state"), "");
    }
}

// The logical drive that carries host drive 7 is built from a member on the second channel. The
// hot plug locks that host drive and both channels, but only channel 0 gets flag 1.
TEST_F(HotPlugSimTest, AddingToADriveLocksItsHostDrivesAndMemberChannels)
{
    CController* c = OpenController(R"({"entry": 0, "profile": "new", "channels": [
        {"kind": 2, "devices": [{"target": 0}]}, {"kind": 2, "devices": [{"target": 2}]}],
        "logicalDrives": [{"number": 0, "members": [[1, 0]]}]})");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1);
    const int d = c->FindLogicalDrive(0);
    ASSERT_EQ(c->logDrives[d].CreateHostDrive(7), 1);
    ASSERT_EQ(c->Refresh(), 1);
    // The drive index is looked up again after the second Refresh, because that Refresh rebuilt
    // the lists.
    ASSERT_EQ(c->BeginHotPlug(0, c->FindLogicalDrive(0), 0, 1), 1) << std::hex << c->error;
    EXPECT_EQ(c->HotPlugHostCount(), 1);
    ASSERT_EQ(c->HotPlugChannelCount(), 2);
    EXPECT_EQ(c->HotPlugChannel(1), 1);
    EXPECT_EQ(c->HotPlugChannelFlag(0), 1);
    EXPECT_EQ(c->HotPlugChannelFlag(1), 0);
    EXPECT_EQ(sim_->readFile("kzmsim/state"),
              "0 hotplug\n0 driver hostdrive 7\n0 driver channel 0\n0 driver channel 1\n");
    // EndHotPlug returns 1 and removes the hot plug entry, the host drive lock, and both channel
    // locks together.
    EXPECT_EQ(c->EndHotPlug(), 1);
    EXPECT_EQ(sim_->readFile("kzmsim/state"), "");
}

// Releasing target 11 sends one map request on the kind-3 channel and none on the kind-2 channel.
// Only the end command (0x21) is counted for both channels.
TEST_F(HotPlugSimTest, ReleasingATargetAsksFibreChannelOnly)
{
    CController* c = OpenController(R"({"entry": 0, "profile": "new", "channels": [
        {"kind": 3, "devices": [{"target": 0}]}, {"kind": 2, "devices": [{"target": 0}]}]})");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1);
    ASSERT_EQ(c->ReleaseHotPlugTarget(0, 11), 1) << std::hex << c->error;
    const auto sent = LoggedRecords(0x20000082);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][kLoggedData], 3);       // kind 3
    // 11 = 8 + 3, so the target appears as bit 3 (0x08) of data byte 17.
    EXPECT_EQ(sent[0][kLoggedData + 17], 0x08);  // target 11
    ASSERT_EQ(c->ReleaseHotPlugTarget(1, 11), 1);
    EXPECT_EQ(Logged(0x20000082), 1u);
    // Two 0x21 commands are logged in total, and the map request count stays at 1, so the kind-2
    // channel sent no map request.
    EXPECT_EQ(Logged(0x21), 2u);
}

// A four-member RAID-5 array carrying host drive 5 loses the disk at target 2. The disk is
// replaced through a locked hot plug, and the array must go through a rebuild back to ready.
TEST_F(HotPlugSimTest, ReplacedRaid5MemberRebuildsWithItsHostDrivesLocked)
{
    CController* c = OpenController(R"({"entry": 0, "profile": "new", "channels": [{"kind": 2, "devices": [
        {"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}],
        "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]},
                          {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]}]})");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1);
    CLogDrive& head = c->logDrives[c->FindLogicalDrive(0)];
    for (int n = 1; n <= 3; ++n)
        head.AddPendingComponent(c->FindLogicalDrive(n));
    int spans = -1, number = -1;
    ASSERT_EQ(head.CreateArray(RAID_TYPE_5, &spans, &number, 0x10000), 1) << std::hex << head.error;
    ASSERT_EQ(c->Refresh(), 1);
    // The build must reach ready before a host drive can be created on the array.
    ASSERT_TRUE(RunToReady(c, number));
    ASSERT_EQ(c->arrayDrives[c->FindArrayDrive(number)].CreateHostDrive(5), 1);
    ASSERT_EQ(c->Refresh(), 1);

    ASSERT_TRUE(sim_->control("pull 0 0 2"));
    ASSERT_EQ(c->Refresh(), 1);
    const int d = c->FindLogicalDrive(2);
    ASSERT_GE(d, 0);
    // d is the logical drive whose disk was pulled. The locked prepare locks host drive 5 and
    // channel 0, the only channel.
    ASSERT_EQ(c->PrepareHotPlug(0, 2, d, 1, 1), 1) << std::hex << c->error;
    EXPECT_EQ(sim_->readFile("kzmsim/state"), "0 hotplug\n0 driver hostdrive 5\n0 driver channel 0\n");
    EXPECT_EQ(c->HotPlugChannelCount(), 1);
    EXPECT_EQ(c->HotPlugChannelFlag(0), 1);
    // The slot record: channel, target, LUN, one host drive, its number and a zero byte.
    const auto slot = LoggedRecords(0x10000003);
    ASSERT_EQ(slot.size(), 1u);
    ASSERT_GE(slot[0].size(), kLoggedData + 6);
    // The six data bytes of the slot record are channel 0, target 2, LUN 0, a count of 1 host
    // drive, host drive 5, and a trailing zero.
    EXPECT_EQ(std::vector<uint8_t>(slot[0].begin() + kLoggedData, slot[0].begin() + kLoggedData + 6),
              (std::vector<uint8_t>{0, 2, 0, 1, 5, 0}));
    // Re-reading the controller keeps the lists, so that the end unlocks them.
    ASSERT_EQ(c->GetInfo(), 1);
    EXPECT_EQ(c->HotPlugHostCount(), 1);

    ASSERT_TRUE(sim_->control("insert 0 0 2"));
    int t = 2;
    ASSERT_EQ(c->FindNewDisk(0, &t, 0, 2), 1) << std::hex << c->error;
    // The replacement uses the logical drive found before the pull. It leaves no lock in the state
    // file, and it puts the array into rebuild, which RunToReady then drives back to ready.
    ASSERT_EQ(c->ReplaceWithNewDisk(0, 2, d, 1), 1) << std::hex << c->error;
    EXPECT_EQ(sim_->readFile("kzmsim/state"), "");
    const int a = c->FindArrayDrive(number);
    ASSERT_GE(a, 0);
    EXPECT_EQ(c->arrayDrives[a].State(), ARSTATE_REBUILD);
    EXPECT_TRUE(RunToReady(c, number));
}

}  // namespace
