// CPhysDrive's disk operations end to end over the emulator: surface check,
// initialise, lock, defects, presence, ownership, blocks, identify,
// statistics and the refresh worker.
#include "phys_drive_sim_test.h"

#include "byte_order.h"
#include "ctl_errors.h"
#include "model_errors.h"
#include "pause.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PhysDriveOpsTest = PhysDriveSimTest;

// Channel 0: a disk that settles on mode 49, a disk in logical drive 0, a
// blank-named disk, a CD-ROM. The surface check shows its start and abort
// two queries late and advances 25 percent a query.
const char* const kPhysDisks = R"({"entry": 0, "profile": "new", "surfaceCheck": {"step": 25, "delay": 2},
    "channels": [{"kind": 2, "ownId": 7, "devices": [
        {"target": 0, "grownDefects": 3, "primaryDefects": 120, "modeFor17": 49, "capacity": 1000},
        {"target": 1, "vendor": "ABC", "product": ""},
        {"target": 2, "vendor": "", "product": ""},
        {"target": 3, "type": 5, "vendor": "KZM", "product": "CD-ROM"}]}],
    "logicalDrives": [{"number": 0, "name": "D0", "members": [[0, 1]]}]})";

// The controller's refusal seen here when a disk belongs to a logical drive, is already locked, or
// is asked for a surface check while in logical drive 0.
constexpr uint32_t kInUse = CTLERR_CONTROLLER + 0x0008;
// What a block read reports once the emulator has failed the disk and a refresh has marked it not
// ready.
constexpr uint32_t kNotReady = CTLERR_CONTROLLER + 0x000A;

// Runs progress queries until one returns 0; how many returned 1.
int QueryUntilEnd(CPhysDrive& d, ProgressRequest& r)
{
    // The cap of 100 keeps a check that never ends from hanging the test. The final query, the one
    // returning 0, is not counted: with a step of 25, the queries at 25, 50 and 75 count and the
    // one reaching 100 ends the loop, giving 3.
    int running = 0;
    r.operation = PROGRESS_QUERY;
    while (d.CheckSurface(&r) == 1 && running < 100)
        ++running;
    return running;
}

}  // namespace

TEST_F(PhysDriveOpsTest, SurfaceCheckRunsToTheEndAndReportsItsErrors)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[0];
    EXPECT_EQ(d.GetProgress(), SURFACE_NONE);

    ProgressRequest r;
    r.operation = PROGRESS_ABORT;
    // Aborting when no check runs fails with the active-state error rather than being ignored.
    EXPECT_EQ(d.CheckSurface(&r), 0);  // nothing runs
    EXPECT_EQ(d.error, MODERR_ACTIVE_STATE);
    // An operation code outside the three the test names is refused as a bad parameter.
    r.operation = 4;
    EXPECT_EQ(d.CheckSurface(&r), 0);
    EXPECT_EQ(d.error, MODERR_BAD_PARAMETER);

    // The start shows two queries late: the start waits for it.
    r.operation = PROGRESS_START;
    // Under the scenario's delay of 2, the start returns only once the check shows, with progress
    // and percent at 0.
    ASSERT_EQ(d.CheckSurface(&r), 1) << std::hex << d.error;
    EXPECT_EQ(d.GetProgress(), 0);
    EXPECT_EQ(r.percent, 0);
    EXPECT_EQ(d.CheckSurface(&r), 0);  // already running
    EXPECT_EQ(d.error, MODERR_ACTIVE_STATE);

    EXPECT_EQ(QueryUntilEnd(d, r), 3);  // 25, 50, 75
    // The query that reports the end returns 0 and leaves the active-state error set, so this
    // error comes with a successful finish.
    EXPECT_EQ(d.error, MODERR_ACTIVE_STATE);
    EXPECT_EQ(d.GetProgress(), SURFACE_FINISHED);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(r.state, 0);

    // A second check finds 3 errors; every later query reports them again.
    ASSERT_TRUE(sim_->control("surface 0 0 0 3 7"));
    r.operation = PROGRESS_START;
    ASSERT_EQ(d.CheckSurface(&r), 1);
    EXPECT_EQ(QueryUntilEnd(d, r), 3);
    EXPECT_EQ(d.error, MODERR_ACTIVE_STATE);
    EXPECT_EQ(d.GetProgress(), SURFACE_FINISHED_ERRORS);
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(r.value, 7u);
    // A finished check keeps its result, so each later query reports the same errors again.
    EXPECT_EQ(d.CheckSurface(&r), 0);
    EXPECT_EQ(d.error, MODERR_ACTIVE_STATE);
    EXPECT_EQ(d.GetProgress(), SURFACE_FINISHED_ERRORS);

    // A disk of a logical drive is refused by the controller.
    r.operation = PROGRESS_START;
    // Index 1 is target 1, the member of logical drive 0.
    EXPECT_EQ(c->physDrives[1].CheckSurface(&r), 0);
    EXPECT_EQ(c->physDrives[1].error, kInUse);
}

TEST_F(PhysDriveOpsTest, AbortedSurfaceCheckWaitsForTheEnd)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    // The blank-named disk, which belongs to no logical drive.
    CPhysDrive& d = c->physDrives[2];
    ProgressRequest r;
    r.operation = PROGRESS_START;
    ASSERT_EQ(d.CheckSurface(&r), 1);
    r.operation = PROGRESS_QUERY;
    ASSERT_EQ(d.CheckSurface(&r), 1);
    EXPECT_EQ(r.percent, 25);
    r.operation = PROGRESS_ABORT;
    // The abort succeeds, and the check reports 100 percent in the aborted state.
    ASSERT_EQ(d.CheckSurface(&r), 1) << std::hex << d.error;
    EXPECT_EQ(d.GetProgress(), SURFACE_ABORTED);
    EXPECT_EQ(r.percent, 100);
    // The abort is sent to the controller as exactly one request of its own key.
    EXPECT_EQ(Logged(0x20000018), 1u);
    // The rescan keeps an aborted check's progress.
    ASSERT_EQ(c->ScanDevices(), 1);
    EXPECT_EQ(c->physDrives[2].GetProgress(), SURFACE_ABORTED);
}

TEST_F(PhysDriveOpsTest, InitializeSendsTheParametersAndReadsModeSeventeenBack)
{
    // sends is how many parameter requests this Initialize adds, modeAfter the transfer mode read
    // back from the disk, and formatSent the format that goes out.
    struct Case {
        const char* name;
        int device;
        uint8_t mode;
        uint8_t format;
        size_t sends;
        uint8_t modeAfter;
        uint8_t formatSent;
    };
    // Device 0 answers mode 17 with 49 (its modeFor17), so it needs a second send; formats 0 and 3
    // both go out as 2.
    const Case cases[] = {
        {"mode 17 settling on 49", 0, 17, 2, 2, 49, 2},
        {"mode 17 kept", 2, 17, 1, 1, 17, 1},
        {"format 0 sent as 2", 2, 0x11, 0, 1, 0x11, 2},
        {"format 3 sent as 2", 2, 0x11, 3, 1, 0x11, 2},
    };
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CPhysDrive& d = c->physDrives[k.device];
        // The log runs across all cases, so each case counts only the records it adds.
        const size_t before = Logged(0x20000002);
        DiskParameters p;
        p.transferMode = k.mode;
        p.disconnect = 1;
        p.syncTransfer = 1;
        p.cacheBits = 0x14;
        p.transferRate = 40000;
        p.diskFormat = k.format;
        ASSERT_EQ(d.Initialize(&p), 1) << std::hex << d.error;
        EXPECT_EQ(p.transferMode, k.modeAfter);
        const auto sent = LoggedRecords(0x20000002);
        ASSERT_EQ(sent.size(), before + k.sends);
        // The last record is the final parameter set sent; kLoggedData skips the log's own head.
        const uint8_t* rec = sent.back().data() + kLoggedData;
        EXPECT_EQ(rec[DEVINFO_TRANSFER_MODE], k.modeAfter);
        EXPECT_EQ(rec[DEVINFO_FORMAT], k.formatSent);
        // The initialised flag goes out as 0, yet the re-read disk shows 1.
        EXPECT_EQ(rec[DEVINFO_INITIALISED], 0);
        EXPECT_EQ(wire::get32(rec, DEVINFO_RATE_SETTING), 40000u);
        // The disk re-read itself.
        EXPECT_EQ(d.info[DEVINFO_TRANSFER_MODE], k.modeAfter);
        EXPECT_EQ(d.info[DEVINFO_FORMAT], k.formatSent);
        EXPECT_EQ(d.info[DEVINFO_INITIALISED], 1);
    }
}

TEST_F(PhysDriveOpsTest, DeviceNameDropsTrailingBlanksButNeverTheFirstCharacter)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    // An empty product leaves the vendor alone, and an all-blank name keeps one space.
    EXPECT_STREQ(DeviceName(c->physDrives[1]), "ABC");
    EXPECT_STREQ(DeviceName(c->physDrives[2]), " ");
    // The vendor is padded to eight characters before the product ("KZM" plus five blanks); only
    // blanks at the very end are cut.
    EXPECT_STREQ(DeviceName(c->physDrives[3]), "KZM     CD-ROM");
}

TEST_F(PhysDriveOpsTest, LockUnlockAndDeinitializeChangeTheDisk)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[0];
    ASSERT_EQ(d.Lock(), 1);
    EXPECT_EQ(d.info[DEVINFO_LOCKED], 1);
    // A second lock of a locked disk is refused as in use.
    EXPECT_EQ(d.Lock(), 0);
    EXPECT_EQ(d.error, kInUse);
    ASSERT_EQ(d.Unlock(), 1);
    EXPECT_EQ(d.info[DEVINFO_LOCKED], 0);

    ASSERT_EQ(d.ReadOwnership(), 1);
    // An initialised disk's ownership carries the controller's serial; once deinitialised it
    // carries 0.
    EXPECT_EQ(wire::get32(d.GetOwnership(), OWNERSHIP_SERIAL), c->SerialNumber());
    ASSERT_EQ(d.Deinitialize(), 1);
    EXPECT_EQ(d.info[DEVINFO_INITIALISED], 0);
    ASSERT_EQ(d.ReadOwnership(), 1);
    EXPECT_EQ(wire::get32(d.GetOwnership(), OWNERSHIP_SERIAL), 0u);

    EXPECT_EQ(c->physDrives[1].Deinitialize(), 0);  // a disk of a logical drive
    EXPECT_EQ(c->physDrives[1].error, kInUse);
    EXPECT_EQ(c->physDrives[1].info[DEVINFO_INITIALISED], 1);
    // Index 3 is the CD-ROM, which the controller refuses with a code of its own.
    EXPECT_EQ(c->physDrives[3].Lock(), 0);  // not a disk
    EXPECT_EQ(c->physDrives[3].error, CTLERR_CONTROLLER + 0x0006);
}

TEST_F(PhysDriveOpsTest, DefectCountsOnlyForReadyDisks)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[0];
    EXPECT_EQ(d.GetGrownDefects(), 3u);
    EXPECT_EQ(d.GetPrimaryDefects(), 120u);
    // After the two defect readings above, this key has been logged twice; the CD-ROM's reading
    // adds no request.
    size_t asked = Logged(0x20000015);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(c->physDrives[3].GetGrownDefects(), 0u);  // a CD-ROM: no request

    // Refresh still succeeds after the failure, but it clears the ready flag, and the defect
    // getters then return 0 without asking.
    ASSERT_TRUE(sim_->control("fail 0 0 0"));
    ASSERT_EQ(d.Refresh(), 1);
    EXPECT_EQ(d.info[DEVINFO_READY], 0);
    EXPECT_EQ(d.GetPrimaryDefects(), 0u);
    EXPECT_EQ(Logged(0x20000015), asked);
    uint8_t block[DISK_BLOCK];
    EXPECT_EQ(d.ReadBlocks(0, 1, block), 0);
    EXPECT_EQ(d.error, kNotReady);

    // Once the disk is restored and refreshed, defect requests are made again.
    ASSERT_TRUE(sim_->control("restore 0 0 0"));
    ASSERT_EQ(d.Refresh(), 1);
    EXPECT_EQ(d.GetGrownDefects(), 3u);
}

TEST_F(PhysDriveOpsTest, PresenceFollowsPullAndInsert)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[2];
    // Starting at -1 means a call that never writes the flag would fail both checks.
    int present = -1;
    ASSERT_EQ(d.IsPresent(&present), 1);
    EXPECT_EQ(present, 1);
    ASSERT_TRUE(sim_->control("pull 0 0 2"));
    ASSERT_EQ(d.IsPresent(&present), 1);
    EXPECT_EQ(present, 0);
    // The capacity of 5000 given here is read back after the rescan.
    ASSERT_TRUE(sim_->control("insert 0 0 2 5000 512"));
    ASSERT_EQ(d.IsPresent(&present), 1);
    EXPECT_EQ(present, 1);
    // The new disk waits to be initialised; a scan of its channel finds it.
    ASSERT_EQ(c->RescanChannel(0, 1), 1) << std::hex << c->error;
    const CPhysDrive& fresh = c->physDrives[c->FindPhysDrive(0, 2, 0)];
    EXPECT_EQ(fresh.info[DEVINFO_INITIALISED], 0);
    EXPECT_EQ(wire::get32(fresh.info, DEVINFO_CAPACITY), 5000u);
}

TEST_F(PhysDriveOpsTest, ReadBlocksAsksForWhatFitsOneRequest)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[0];
    // The 0xEE fill shows any byte the read writes beyond the blocks asked for.
    std::vector<uint8_t> buf(128 * DISK_BLOCK, 0xEE);
    ASSERT_EQ(d.ReadBlocks(10, 2, buf.data()), 1) << std::hex << d.error;
    // Each emulated block begins with its own number, so blocks 10 and 11 read as 10 and 11.
    EXPECT_EQ(wire::get32(buf.data(), 0), 10u);
    EXPECT_EQ(wire::get32(buf.data(), DISK_BLOCK), 11u);
    EXPECT_EQ(buf[2 * DISK_BLOCK], 0xEE);  // nothing past the blocks asked for
    const auto sent = LoggedRecords(0x20000027);
    ASSERT_EQ(sent.size(), 1u);
    const uint8_t* req = sent[0].data() + kLoggedData;
    // The logged request carries the head and the two blocks' room as well as the record.
    EXPECT_EQ(sent[0].size(), 528 + 2 * DISK_BLOCK + BLOCKREAD_HEAD);
    EXPECT_EQ(wire::get32(req, BLOCKREAD_FIRST), 10u);
    EXPECT_EQ(wire::get32(req, BLOCKREAD_COUNT), 2u);
    EXPECT_EQ(req[BLOCKREAD_FLAGS], 1);

    EXPECT_EQ(d.ReadBlocks(0, 127, buf.data()), 1);
    // The size limit falls between 127 blocks, which are read, and 128, which are refused before
    // any request is sent.
    EXPECT_EQ(d.ReadBlocks(0, 128, buf.data()), 0);  // its size would not fit 16 bits
    EXPECT_EQ(d.error, MODERR_BAD_PARAMETER);
    // The disk's capacity is 1000 blocks, so reading two from 999 goes past the end, and the
    // controller refuses it.
    EXPECT_EQ(d.ReadBlocks(999, 2, buf.data()), 0);  // past the end of the disk
    EXPECT_EQ(d.error, CTLERR_CONTROLLER + 0x0007);
    // A zero-block read succeeds without a request. The three logged reads are (10,2), (0,127) and
    // the refused (999,2).
    EXPECT_EQ(d.ReadBlocks(0, 0, buf.data()), 1);
    EXPECT_EQ(Logged(0x20000027), 3u);
    EXPECT_EQ(c->physDrives[3].ReadBlocks(0, 1, buf.data()), 0);
    // The CD-ROM is refused locally, before any request is made.
    EXPECT_EQ(c->physDrives[3].error, MODERR_NOT_SUPPORTED);
}

TEST_F(PhysDriveOpsTest, IdentifyDeviceByteAndTransferRates)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[2];
    ASSERT_EQ(d.Identify(), 1) << std::hex << d.error;
    const auto sent = LoggedRecords(0x20000054);
    ASSERT_EQ(sent.size(), 1u);
    // The byte after the entry carries 2, the target of this disk.
    EXPECT_EQ(sent[0][kLoggedData + IDENTIFY_ENTRY + 1], 2);

    ASSERT_EQ(d.WriteDeviceByte(0x5A), 1);
    ASSERT_EQ(d.Refresh(), 1);
    // The written byte shows up at offset 59 of the info once the disk is refreshed.
    EXPECT_EQ(d.info[59], 0x5A);

    EXPECT_EQ(d.GetTransferRateCode(), 14);  // 80000 kB/s
    const size_t sends = Logged(0x20000002);
    // Code 15 is refused locally: no parameter request follows.
    EXPECT_EQ(d.SetTransferRate(15), 0);
    EXPECT_EQ(Logged(0x20000002), sends);
    ASSERT_EQ(d.SetTransferRate(5), 1);
    // Code 5 stores 5700 as the disk's rate setting.
    EXPECT_EQ(wire::get32(d.info, DEVINFO_RATE_SETTING), 5700u);
    ASSERT_EQ(d.SetTransferRate(0), 1);
    EXPECT_EQ(d.GetTransferRateCode(), 0);
    ASSERT_EQ(d.SetDiskCache(1), 1);
    EXPECT_EQ(d.info[DEVINFO_CACHE], DISK_CACHE_ON);
    ASSERT_EQ(d.SetTaggedQueues(0), 1);
    EXPECT_EQ(d.info[DEVINFO_TAGGED], 0);
    ASSERT_EQ(d.SetDisconnect(0), 1);
    EXPECT_EQ(d.info[DEVINFO_DISCONNECT], 0);
}

TEST_F(PhysDriveOpsTest, StatisticsCorrectAnEarlyWrapOnlyWithATickDivider)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    // The wrap correction below is tested under this family value.
    ASSERT_EQ(c->GetFamily(FAMILY_MODE_FAMILY), 36);
    CPhysDrive& d = c->physDrives[0];
    const uint32_t divider = wire::get32(c->boardDetails, BOARD_DETAILS_TICK_DIVIDER);
    ASSERT_NE(divider, 0u);

    DiskStatSample s;
    s.time = 0xFFFF0000;
    // The second argument 1 starts the samples: the base keeps this time to the end of the test.
    d.UpdateStatistics(&s, 1);
    s.time = 0xFFFF0000 + 5000;  // no wrap: 5000 ticks
    d.UpdateStatistics(&s, 0);
    // 5000 ticks count as 5 milliseconds; the previous sample stays at 0.
    EXPECT_EQ(d.GetSample(DISK_SAMPLE_CURRENT)->milliseconds, 5u);
    EXPECT_EQ(d.GetSample(DISK_SAMPLE_PREVIOUS)->milliseconds, 0u);
    const uint32_t last = s.time;
    s.time = 100;  // wrapped early
    d.UpdateStatistics(&s, 0);
    // The clock is taken to wrap at (0xFFFFFFFF / divider) * 8 rather than at 2^32. The delta is
    // computed in 32-bit unsigned arithmetic and added to the 5 ms already counted.
    const uint32_t delta = 100 + (0xFFFFFFFFu / divider) * 8 - last;
    EXPECT_EQ(d.GetSample(DISK_SAMPLE_CURRENT)->milliseconds, delta / 1000 + 5);

    // Without a divider the correction is skipped rather than dividing by zero.
    wire::put32(c->boardDetails, BOARD_DETAILS_TICK_DIVIDER, 0);
    s.time = 50;
    d.UpdateStatistics(&s, 0);
    // With no divider, the raw unsigned difference 50 - 100 wraps to 2^32 - 50 and is added as it
    // is.
    EXPECT_EQ(d.GetSample(DISK_SAMPLE_CURRENT)->milliseconds, (50u - 100u) / 1000 + delta / 1000 + 5);
    EXPECT_EQ(d.GetSample(DISK_SAMPLE_BASE)->time, 0xFFFF0000u);
}

TEST_F(PhysDriveOpsTest, AutoRefreshRunsOneWorkerThatRefreshes)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    CPhysDrive& d = c->physDrives[0];
    // Turning the worker off when none runs still returns 1.
    EXPECT_EQ(d.SetAutoRefresh(0), 1);  // nothing to stop
    EXPECT_EQ(d.threads[0].running, 0);
    const size_t before = Logged(0x20000000);
    ASSERT_EQ(d.SetAutoRefresh(1), 1);
    // A second enable starts no second worker, so exactly one slot is running.
    ASSERT_EQ(d.SetAutoRefresh(1), 1);
    int live = 0;
    for (int i = 0; i < d.threads.count; ++i)
        live += d.threads[i].running;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(d.GetRefreshInterval(), 1);
    // The worker's refreshes reach the controller.
    for (int i = 0; i < 60 && Logged(0x20000000) < before + 2; ++i)
        ModelPauseMs(100);
    // The loop above allows up to 60 pauses of 100 ms for the worker's two refresh reads.
    EXPECT_GE(Logged(0x20000000), before + 2);
    EXPECT_EQ(d.SetAutoRefresh(0), 1);
    EXPECT_EQ(d.threads[0].running, 0);
}

// Refresh workers (forked processes) of every disk read the controller's
// file while the front end refreshes the disks itself: each of the front
// end's refreshes reads its own disk's reply, as a quiet refresh does.
TEST_F(PhysDriveOpsTest, AutoRefreshWorkersLeaveTheFrontEndItsOwnReplies)
{
    CController* c = Scanned(kPhysDisks);
    ASSERT_NE(c, nullptr);
    // The scenario's four devices (the controller's own id on the channel
    // is listed too, and is not read as a device).
    std::vector<CPhysDrive*> drives;
    std::vector<std::vector<uint8_t>> quiet;
    for (int i = 0; i < c->physDrives.count; ++i) {
        CPhysDrive& d = c->physDrives[i];
        // Target 7 is the channel's ownId, the controller itself.
        if (d.targetId == 7)
            continue;
        ASSERT_EQ(d.Refresh(), 1) << d.targetId;
        drives.push_back(&d);
        // Each disk's info from a refresh with no workers running is the reply every later refresh
        // must match.
        quiet.emplace_back(d.info, d.info + sizeof d.info);
    }
    const int disks = static_cast<int>(drives.size());
    ASSERT_EQ(disks, 4);
    // What one front-end refresh of each disk costs in device reads.
    const size_t before = Logged(0x20000000);
    for (int i = 0; i < disks; ++i)
        ASSERT_EQ(drives[i]->Refresh(), 1);
    const size_t start = Logged(0x20000000);
    // One round's reads let the front end's own share be taken out of the total.
    const size_t roundReads = start - before;
    ASSERT_GT(roundReads, 0u);

    for (int i = 0; i < disks; ++i)
        ASSERT_EQ(drives[i]->SetAutoRefresh(1), 1);
    // The front end refreshes until the workers have made eight reads of their own.
    int rounds = 0, wrong = 0;
    // Each attempt runs 20 more rounds over every disk and counts each refresh that fails or
    // returns info differing from its quiet copy.
    const bool workersRead = kzmtest::waitUntil([&] {
        for (int k = 0; k < 20; ++k, ++rounds)
            for (int i = 0; i < disks; ++i) {
                CPhysDrive& d = *drives[i];
                if (d.Refresh() != 1 || std::vector<uint8_t>(d.info, d.info + sizeof d.info) != quiet[i])
                    ++wrong;
            }
        // Reads beyond rounds * roundReads are the workers'. With roundReads 4 after 20 rounds,
        // for example, the count must reach start + 88.
        return Logged(0x20000000) >= start + static_cast<size_t>(rounds) * roundReads + 8;
    });
    // The workers are stopped before the results are judged, so a failed expectation does not
    // leave them running.
    for (int i = 0; i < disks; ++i)
        EXPECT_EQ(drives[i]->SetAutoRefresh(0), 1);
    EXPECT_TRUE(workersRead) << "the workers' reads did not come";
    EXPECT_EQ(wrong, 0) << "front-end refreshes out of " << rounds * disks << " read another request's reply";
}
