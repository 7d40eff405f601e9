// Configuration access end to end over the mounted emulator: Maintenance
// Mode and host drive locks by firmware level, a holder outside the program,
// the nested access, the disk change bracket, rescans, load all and the
// announcements to the operating system.
#include "access_owner.h"
#include "byte_order.h"
#include "controller.h"
#include "ctl_commands.h"
#include "ctl_driver_requests.h"
#include "ctl_errors.h"
#include "model_errors.h"
#include "phys_drive_sim_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Adds to PhysDriveSimTest an opener that takes a firmware profile, a log reader that also keeps
// each command's target, and a way to read the emulator state file.
class MaintenanceSimTest : public PhysDriveSimTest {
protected:
    // One controller of `profile` with disks at targets 0 and 1 of its first channel.
    CController* Open(const std::string& profile, const std::string& extra = "")
    {
        // Builds the JSON from the profile and an extra fragment that starts with a comma. For
        // example, Open("new") gives {"entry": 0, "profile": "new"}, with no channels at all.
        return OpenController(R"({"entry": 0, "profile": ")" + profile + R"(")" + extra + "}");
    }

    // {key, target, status} of every command logged from line `from` on.
    struct Sent {
        uint32_t key, target, status;
        // The defaulted equality lets whole vectors of Sent be compared in one EXPECT_EQ.
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> SentSince(size_t from) const
    {
        std::vector<Sent> out;
        const std::vector<std::string> log = sim_->log();
        for (size_t i = from; i < log.size(); ++i) {
            std::vector<std::string> f;
            std::stringstream in(log[i]);
            for (std::string field; std::getline(in, field, '\t');)
                f.push_back(field);
            // Reads field 5 as the key, field 6 as the target, and field 9 as the status, all in
            // hex. The status is kept at its full 32 bits.
            out.push_back({static_cast<uint32_t>(std::stoul(f[5], nullptr, 16)),
                           static_cast<uint32_t>(std::stoul(f[6], nullptr, 16)),
                           static_cast<uint32_t>(std::stoul(f[9], nullptr, 16))});
        }
        return out;
    }

    // The emulator writes a line here for each hold, lock, access, or bracket it is keeping. An
    // empty string means nothing is held.
    std::string State() const { return sim_->readFile("kzmsim/state"); }
};

// One kind-2 channel with own ID 7 and disks at targets 0 and 1.
constexpr const char* kMaintenanceDisks =
    R"(, "channels": [{"kind": 2, "ownId": 7, "devices": [{"target": 0}, {"target": 1}]}])";

// For one profile and host drive, the case gives the lock and unlock command keys, the target they
// carry, the expected state file while inside, and the control command that puts a holder
// elsewhere.
struct ProfileCase {
    const char* profile;
    int hostDrive;
    uint32_t lockKey, unlockKey, target;  // what entering and leaving send
    const char* held;                     // the state file while inside
    const char* hold;                     // the control command of a holder elsewhere
};

// The "old" profile always uses 0x0C/0x0D with target 0xFFFF and writes "maintenance" to the
// state, whether the host drive is 3 or -1. The "middle" and "new" profiles use 0x72/0x73 with the
// host drive number, or with 0xFFFFFFFF when the host drive is -1 (all).
constexpr ProfileCase kProfiles[] = {
    {"old", 3, 0x0C, 0x0D, 0xFFFF, "0 maintenance\n", "hold 0 3"},
    {"old", -1, 0x0C, 0x0D, 0xFFFF, "0 maintenance\n", "hold 0 all"},
    {"middle", 3, 0x72, 0x73, 3, "0 lock 3\n", "hold 0 3"},
    {"middle", -1, 0x72, 0x73, 0xFFFFFFFF, "0 lock all\n", "hold 0 all"},
    {"new", 3, 0x72, 0x73, 3, "0 lock 3\n", "hold 0 3"},
    {"new", -1, 0x72, 0x73, 0xFFFFFFFF, "0 lock all\n", "hold 0 all"},
};

TEST_F(MaintenanceSimTest, DriveMaintenanceTakesWhatTheFirmwareLevelOffers)
{
    for (const ProfileCase& k : kProfiles) {
        SCOPED_TRACE(std::string(k.profile) + " host drive " + std::to_string(k.hostDrive));
        CController* c = Open(k.profile, kMaintenanceDisks);
        ASSERT_NE(c, nullptr);

        size_t from = sim_->log().size();
        ASSERT_EQ(c->EnterDriveMaintenance(k.hostDrive), 1) << std::hex << c->error;
        // Entering and leaving each send exactly one command with status 1, and leaving clears the
        // maintenance field.
        EXPECT_EQ(SentSince(from), (std::vector<Sent>{{k.lockKey, k.target, 1}}));
        EXPECT_EQ(State(), k.held);
        from = sim_->log().size();
        EXPECT_EQ(c->LeaveDriveMaintenance(k.hostDrive), 1);
        EXPECT_EQ(SentSince(from), (std::vector<Sent>{{k.unlockKey, k.target, 1}}));
        EXPECT_EQ(State(), "");
        EXPECT_EQ(c->maintenance, 0);

        // Someone else holds the host drive: the console resets its access and tries again.
        ASSERT_TRUE(sim_->control(k.hold));
        // With a holder elsewhere, entering fails with controller status 12. Leaving still returns
        // 1, so the caller can always pair an enter with a leave.
        EXPECT_EQ(c->EnterDriveMaintenance(k.hostDrive), 0);
        EXPECT_EQ(c->error, CTLERR_CONTROLLER + 12);
        EXPECT_EQ(c->LeaveDriveMaintenance(k.hostDrive), 1);
        // The access reset for the host drive is issued directly through the command layer. It
        // clears the hold, so the second enter succeeds without any "release" control command.
        ASSERT_EQ(ctl_host_drive_opcode6(0, 0, static_cast<uint16_t>(k.hostDrive)), CTL_OK);
        ASSERT_EQ(c->EnterDriveMaintenance(k.hostDrive), 1) << std::hex << c->error;
        EXPECT_EQ(c->LeaveDriveMaintenance(k.hostDrive), 1);
        EXPECT_EQ(State(), "");
        // The emulator is dropped at the end of each case, so no hold or lock from one profile is
        // left for the next.
        sim_.reset();
    }
}

// Logical drives 0, 1 and 2 as single disks of the first channel.
constexpr const char* kDrives = R"(, "channels": [{"kind": 2, "ownId": 7, "devices": [
    {"target": 0, "capacity": 100000}, {"target": 1, "capacity": 100000}, {"target": 2, "capacity": 100000}]}],
    "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]},
                      {"number": 2, "members": [[0, 2]]}])";

// On the "old" profile, entering also prepares, with 0x12, each logical drive that carries a host
// drive, in drive order. The prepare happens for both -1 and host drive 7, and drive 1 is skipped
// because it carries none.
TEST_F(MaintenanceSimTest, Level22PreparesEachDriveThatCarriesHostDrives)
{
    CController* c = Open("old", kDrives);
    ASSERT_NE(c, nullptr);
    // Drives 0 and 2 carry host drives, drive 1 none.
    ASSERT_TRUE(sim_->control("hostdrive 0 0 0 50000"));
    ASSERT_TRUE(sim_->control("hostdrive 0 2 7 50000"));
    // The two hostdrive control commands only become visible to the controller after this Refresh,
    // which the count check below confirms.
    ASSERT_EQ(c->Refresh(), 1) << std::hex << c->error;
    ASSERT_EQ(c->hostDrives.count, 2);
    for (const int n : {-1, 7}) {
        SCOPED_TRACE(n);
        size_t from = sim_->log().size();
        ASSERT_EQ(c->EnterDriveMaintenance(n), 1) << std::hex << c->error;
        // One 0x0C with target 0xFFFF, then 0x12 for drive 0 and drive 2. Leaving sends only 0x0D;
        // the prepared marks go away with the maintenance.
        EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x0C, 0xFFFF, 1}, {0x12, 0, 1}, {0x12, 2, 1}}));
        EXPECT_EQ(State(), "0 maintenance\n0 prepared 0\n0 prepared 2\n");
        from = sim_->log().size();
        EXPECT_EQ(c->LeaveDriveMaintenance(n), 1);
        EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x0D, 0xFFFF, 1}}));
        EXPECT_EQ(State(), "");
    }
    // A failing preparation reaches the error word, not the result.
    ASSERT_TRUE(sim_->control("status 0 0x12 7 after 2"));
    // The 0x12 command is made to fail with status 7. EnterDriveMaintenance still returns 1 and
    // reports the status only through the error word as CTLERR_CONTROLLER + 7.
    EXPECT_EQ(c->EnterDriveMaintenance(-1), 1);
    EXPECT_EQ(c->error, CTLERR_CONTROLLER + 7);
    EXPECT_EQ(c->LeaveDriveMaintenance(-1), 1);
    EXPECT_EQ(State(), "");
}

// A holder elsewhere answers 12; the host drive's own access reset frees it
// on every level, and the second try gets in.
TEST_F(MaintenanceSimTest, TheHostDrivesAccessResetFreesALockHeldElsewhere)
{
    // Each profile is paired with the key its lock command uses, so the lock can be found in the
    // log after the reset.
    const struct {
        const char* profile;
        uint32_t lockKey;
    } cases[] = {{"old", 0x0C}, {"middle", 0x72}, {"new", 0x72}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.profile);
        CController* c = Open(k.profile, kDrives);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(sim_->control("hostdrive 0 1 4 50000"));
        ASSERT_EQ(c->Refresh(), 1) << std::hex << c->error;
        const int h = c->FindHostDrive(4);
        ASSERT_GE(h, 0);

        ASSERT_TRUE(sim_->control("hold 0 4"));
        EXPECT_EQ(c->EnterDriveMaintenance(4), 0);
        EXPECT_EQ(c->error, CTLERR_CONTROLLER + 12);
        EXPECT_EQ(c->LeaveDriveMaintenance(4), 1);
        const size_t from = sim_->log().size();
        // The host drive's own ResetAccess is logged after `from`, so the lock that follows it is
        // searched for rather than expected at a fixed position.
        ASSERT_EQ(c->hostDrives[h].ResetAccess(), 1) << std::hex << c->hostDrives[h].error;
        ASSERT_EQ(c->EnterDriveMaintenance(4), 1) << std::hex << c->error;
        const std::vector<Sent> sent = SentSince(from);
        const auto lock = std::find_if(sent.begin(), sent.end(), [&](const Sent& x) { return x.key == k.lockKey; });
        ASSERT_NE(lock, sent.end());
        EXPECT_EQ(lock->status, 1u);
        // The old profile's lock names every drive (0xFFFF). The newer profiles name host drive 4.
        EXPECT_EQ(lock->target, k.lockKey == 0x0C ? 0xFFFFu : 4u);
        EXPECT_EQ(c->LeaveDriveMaintenance(4), 1);
        EXPECT_EQ(State(), "");
        // The "release" control command fails once the hold is gone, which shows that the reset
        // itself ended it.
        EXPECT_FALSE(sim_->control("release 0 4")) << "the reset ended the hold";
        sim_.reset();
    }
}

// Drives 1 and 2 are made pool hot fix drives. ReleasePoolHotFixDrives(1) inside a disk change
// bracket must release both and delete both logical drives before the bracket closes.
TEST_F(MaintenanceSimTest, TwoPoolDrivesAreReleasedAndDeletedInsideTheBracket)
{
    std::string drives = kDrives;
    // Thirteen characters is the exact length of {"number": 1, so the replace swaps that prefix
    // for one that adds "poolHotFix": true while leaving the members untouched.
    drives.replace(drives.find(R"({"number": 1,)"), 13, R"({"number": 1, "poolHotFix": true,)");
    drives.replace(drives.find(R"({"number": 2,)"), 13, R"({"number": 2, "poolHotFix": true,)");
    CController* c = Open("new", drives);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1) << std::hex << c->error;
    ASSERT_TRUE(c->logDrives[c->FindLogicalDrive(1)].IsPoolHotFix());

    const size_t from = sim_->log().size();
    ASSERT_EQ(c->BeginDiskChange(), 1);
    EXPECT_EQ(State(), "0 diskchange\n");
    ASSERT_EQ(c->ReleasePoolHotFixDrives(1), 1) << std::hex << c->error;
    EXPECT_EQ(c->EndDiskChange(), 1);
    EXPECT_EQ(State(), "");

    // The bracket holds the release (both drives and the end entry) and the two deletions.
    std::vector<uint32_t> keys;
    for (const Sent& s : SentSince(from))
        if (s.key == 0x20026 || s.key == 0x20027 || s.key == 0x61 || s.key == 0x0F)
            keys.push_back(s.key);
    // Only the four keys of interest are kept. The order shows the release (0x61) and two
    // deletions (0x0F) between the bracket's begin (0x20026) and end (0x20027).
    EXPECT_EQ(keys, (std::vector<uint32_t>{0x20026, 0x61, 0x0F, 0x0F, 0x20027}));
    // Three entries and the 8 bytes that follow them (log field 8: the data length).
    std::string releaseLine;
    for (const std::string& line : sim_->log())
        if (line.find("\t0x00000061\t") != std::string::npos)
            releaseLine = line;
    std::vector<std::string> fields;
    std::stringstream in(releaseLine);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    ASSERT_GE(fields.size(), 8u) << releaseLine;
    // 32 bytes are three 8-byte entries plus the 8 bytes that follow them. Only the first 24
    // bytes, the three entries, are decoded below.
    EXPECT_EQ(fields[7], "32");
    const std::vector<uint8_t> release = LoggedRecords(0x61).back();
    ASSERT_GE(release.size(), kLoggedData + 32);
    const uint8_t* r = release.data() + kLoggedData;
    // Each entry is two 32-bit words read in the wire byte order: {0, 1} and {0, 2} for the two
    // drives, then {0, 0xFFFF} as the end entry.
    EXPECT_EQ(std::vector<uint32_t>({wire::get32(r, 0), wire::get32(r, 4), wire::get32(r, 8), wire::get32(r, 12),
                                     wire::get32(r, 16), wire::get32(r, 20)}),
              (std::vector<uint32_t>{0, 1, 0, 2, 0, 0xFFFF}));
    ASSERT_EQ(c->Refresh(), 1);
    EXPECT_GE(c->FindLogicalDrive(0), 0);
    EXPECT_LT(c->FindLogicalDrive(1), 0);
    EXPECT_LT(c->FindLogicalDrive(2), 0);
}

// The targets of the 0x12 requests logged from line `from` on.
std::vector<uint32_t> PreparedSince(const std::vector<std::string>& log, size_t from)
{
    // Lines are picked by the key 0x12 in their key field, and field 6, the target, is parsed as
    // hex. Lines with other keys are skipped without being split.
    std::vector<uint32_t> out;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].find("\t0x00000012\t") != std::string::npos) {
            std::vector<std::string> f;
            std::stringstream in(log[i]);
            for (std::string field; std::getline(in, field, '\t');)
                f.push_back(field);
            out.push_back(static_cast<uint32_t>(std::stoul(f[6], nullptr, 16)));
        }
    return out;
}

// Each preparation names the drives its steps give: a host drive's carrier,
// the components of its array drive or RAID-1 drive; the controller takes
// them only inside the configuration access.
TEST_F(MaintenanceSimTest, PreparationsNameTheDrivesBehindTheirArgument)
{
    // Drives 0 and 1 become a RAID-0 array with one host drive. Host drives 20 and 30 sit on
    // drives 2 and 3, and drives 3 and 5 form a RAID-1 drive.
    CController* c = Open("new", R"(, "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1},
        {"target": 2}, {"target": 3}, {"target": 4}]}],
        "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]},
                          {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]},
                          {"number": 5, "members": [[0, 4]]}],
        "mirrors": [{"drives": [3, 5]}])");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Refresh(), 1);
    CLogDrive& master = c->logDrives[c->FindLogicalDrive(0)];
    master.AddPendingComponent(c->FindLogicalDrive(1));
    ASSERT_EQ(master.CreateArrayWithHostDrive(RAID_TYPE_0, nullptr, nullptr, 0, 1), 1) << std::hex << c->error;
    ASSERT_TRUE(sim_->control("hostdrive 0 2 20 1000"));
    ASSERT_TRUE(sim_->control("hostdrive 0 3 30 1000"));
    ASSERT_EQ(c->Refresh(), 1);
    const int a = c->FindArrayDrive(0);
    ASSERT_GE(a, 0);
    ASSERT_EQ(c->arrayDrives[a].hostDrives.count, 1);
    const int m = c->FindMirrorDrive(3);
    ASSERT_GE(m, 0);

    // Each case gives a preparation call, its expected result, and the 0x12 targets it must send,
    // in order. An index equal to the list's count is out of range: it returns 0 and sends
    // nothing.
    const struct {
        const char* what;
        std::function<int()> call;
        int result;
        std::vector<uint32_t> prepared;
    } cases[] = {
        {"host drive on a plain drive", [&] { return c->PrepareHostDriveForMaintenance(c->FindHostDrive(20)); }, 1, {2}},
        {"host drive on a RAID-1 drive", [&] { return c->PrepareHostDriveForMaintenance(c->FindHostDrive(30)); }, 1,
         {3, 5}},
        {"host drive on an array drive",
         [&] { return c->PrepareHostDriveForMaintenance(c->arrayDrives[a].hostDrives[0]); }, 1, {0, 1}},
        {"no such host drive", [&] { return c->PrepareHostDriveForMaintenance(c->hostDrives.count); }, 0, {}},
        {"array drive", [&] { return c->PrepareArrayForMaintenance(a); }, 1, {0, 1}},
        {"RAID-1 drive", [&] { return c->PrepareMirrorForMaintenance(m); }, 1, {3, 5}},
        {"logical drive", [&] { return c->PrepareLogicalDriveForMaintenance(c->FindLogicalDrive(5)); }, 1, {5}},
        {"no such logical drive", [&] { return c->PrepareLogicalDriveForMaintenance(c->logDrives.count); }, 0, {}},
        {"every carrier", [&] { return c->PrepareDrivesForMaintenance(); }, 1, {0, 2, 3}},
    };
    // All cases run inside one Maintenance Mode, so they are not refused for lack of the
    // configuration access.
    ASSERT_EQ(c->EnterMaintenanceMode(), 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t from = sim_->log().size();
        EXPECT_EQ(k.call(), k.result);
        EXPECT_EQ(PreparedSince(sim_->log(), from), k.prepared);
    }
    EXPECT_EQ(c->LeaveMaintenanceMode(), 1);
    EXPECT_EQ(State(), "") << "the marks end with the access";

    // Outside the access the controller refuses.
    EXPECT_EQ(c->PrepareLogicalDriveForMaintenance(c->FindLogicalDrive(5)), 0);
    EXPECT_EQ(c->error, CTLERR_CONTROLLER + 7);
    EXPECT_EQ(State(), "");
}

TEST_F(MaintenanceSimTest, WholeControllerAccessNestsAndRestarts)
{
    CController* c = Open("new");
    ASSERT_NE(c, nullptr);
    size_t from = sim_->log().size();
    // Only the first acquire sends 0x70. The nesting count keeps the access open until the
    // matching second release, which sends 0x71.
    ASSERT_EQ(c->AcquireAccess(), 1);
    ASSERT_EQ(c->AcquireAccess(), 1);
    EXPECT_EQ(State(), "0 access 1\n");
    EXPECT_EQ(c->ReleaseAccess(), 1);
    EXPECT_EQ(State(), "0 access 1\n");
    EXPECT_EQ(c->ReleaseAccess(), 1);
    // A release at nesting 0 returns 1, sends nothing, and keeps accessNesting from going below 0.
    EXPECT_EQ(c->ReleaseAccess(), 1) << "one release too many gives nothing back";
    EXPECT_EQ(c->accessNesting, 0);
    EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x70, 0xFFFF, 1}, {0x71, 0xFFFF, 1}}));
    EXPECT_EQ(State(), "");

    // A holder elsewhere makes acquire fail with controller status 12. The following release
    // returns 1, so callers may always pair them.
    ASSERT_TRUE(sim_->control("hold 0 5"));
    EXPECT_EQ(c->AcquireAccess(), 0);
    EXPECT_EQ(c->error, CTLERR_CONTROLLER + 12);
    EXPECT_EQ(c->ReleaseAccess(), 1);
    ASSERT_TRUE(sim_->control("release 0 5"));

    ASSERT_EQ(c->EnterMaintenanceMode(), 1);
    from = sim_->log().size();
    // A restart leaves (0x0D) and enters again (0x0C) while the maintenance field stays at 1.
    EXPECT_EQ(c->RestartMaintenanceMode(), 1);
    EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x0D, 0xFFFF, 1}, {0x0C, 0xFFFF, 1}}));
    EXPECT_EQ(c->maintenance, 1);
    EXPECT_EQ(c->LeaveMaintenanceMode(), 1);
    EXPECT_EQ(State(), "");
}

// Only the "new" profile has the bracket. On the older ones, both begin and end return 0 with
// MODERR_FIRMWARE_VERSION and log no command.
TEST_F(MaintenanceSimTest, DiskChangeBracketNeedsFirmwareAbove0x200000)
{
    const struct {
        const char* profile;
        int result;
    } cases[] = {{"old", 0}, {"middle", 0}, {"new", 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.profile);
        CController* c = Open(k.profile);
        ASSERT_NE(c, nullptr);
        const size_t from = sim_->log().size();
        EXPECT_EQ(c->BeginDiskChange(), k.result);
        EXPECT_EQ(State(), k.result ? "0 diskchange\n" : "");
        EXPECT_EQ(c->EndDiskChange(), k.result);
        if (k.result) {
            EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x20026, 0xFFFF, 1}, {0x20027, 0xFFFF, 1}}));
            EXPECT_EQ(c->error, 0u);
        } else {
            EXPECT_EQ(SentSince(from).size(), 0u) << "no request";
            EXPECT_EQ(c->error, MODERR_FIRMWARE_VERSION);
        }
        EXPECT_EQ(State(), "");
        sim_.reset();
    }
}

// The retrying begin closes a bracket the controller keeps open (0x0007)
// while no live program holds it, and begins again; it leaves alone a
// bracket this program holds, one another live owner holds (nothing is
// sent) and a refusal for another reason.
TEST_F(MaintenanceSimTest, RetryingBeginClosesOnlyABracketNoLiveProgramHolds)
{
    // Each case sets up the controller before the retrying begin: a bracket left open after a
    // refused end, a bracket this program still holds, one held under another owner, or a begin
    // refused with another status.
    enum class Before { staleAfterRefusedEnd, ownBracket, anotherOwner, otherRefusal };
    const struct {
        const char* title;
        Before before;
        int result;
        uint32_t error;
        std::vector<Sent> sent;
    } cases[] = {
        {"left open by a refused end", Before::staleAfterRefusedEnd, 1, 0,
         {{0x20026, 0xFFFF, 7}, {0x20027, 0xFFFF, 1}, {0x20026, 0xFFFF, 1}}},
        {"held by this program", Before::ownBracket, 0, CTLERR_CONTROLLER + 7, {{0x20026, 0xFFFF, 7}}},
        {"held by another live owner", Before::anotherOwner, 0, CTLERR_ACCESS_OWNED, {}},
        {"refused for another reason", Before::otherRefusal, 0, CTLERR_CONTROLLER + 6, {{0x20026, 0xFFFF, 6}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.title);
        CController* c = Open("new");
        ASSERT_NE(c, nullptr);
        // A second access owner in this process. Inside its CtlOwnerScope, commands are attributed
        // to it rather than to the process owner.
        CtlAccessOwner other;
        switch (k.before) {
        case Before::staleAfterRefusedEnd:
            ASSERT_EQ(c->BeginDiskChange(), 1);
            // The end is refused with status 6, so the controller keeps the bracket open while the
            // program believes it has closed it.
            ASSERT_TRUE(sim_->control("status 0 0x20027 6"));
            ASSERT_EQ(c->EndDiskChange(), 0);
            break;
        case Before::ownBracket:
            ASSERT_EQ(c->BeginDiskChange(), 1);
            break;
        case Before::anotherOwner: {
            const CtlOwnerScope scope(&other);
            ASSERT_EQ(c->BeginDiskChange(), 1);
            break;
        }
        case Before::otherRefusal:
            ASSERT_TRUE(sim_->control("status 0 0x20026 6"));
            break;
        }
        const size_t from = sim_->log().size();
        EXPECT_EQ(c->BeginDiskChangeRetrying(), k.result);
        // Only the stale bracket is closed and begun again, which gives three commands. Another
        // owner's bracket is refused with CTLERR_ACCESS_OWNED before anything is sent.
        EXPECT_EQ(c->error, k.error);
        EXPECT_EQ(SentSince(from), k.sent);
        EXPECT_EQ(State(), k.before == Before::otherRefusal ? "" : "0 diskchange\n");
        {
            // For the other-owner case the bracket is ended under that owner's scope; otherwise,
            // with nullptr, under the process owner. No end is attempted after the refused begin,
            // because none was opened.
            const CtlOwnerScope scope(k.before == Before::anotherOwner ? &other : nullptr);
            if (k.before != Before::otherRefusal) {
                EXPECT_EQ(c->EndDiskChange(), 1);
            }
        }
        EXPECT_EQ(State(), "");
        // After each case the process owner must hold nothing on controller 0.
        EXPECT_FALSE(ctl_process_owner().owns(0));
        sim_.reset();
    }
}

// The {channel, target, LUN} records of every logged command with `key`.
std::set<std::vector<int>> Addresses(const std::vector<std::vector<uint8_t>>& records)
{
    std::set<std::vector<int>> out;
    for (const auto& r : records)
        out.insert({r[kLoggedData], r[kLoggedData + 1], r[kLoggedData + 2], r[kLoggedData + 3]});
    return out;
}

// The "old" profile probes each address one by one with 0x20000014 and never sends 0x74. That
// gives 128 targets times 8 LUNs = 1024, minus the 8 LUNs of the controller's own target 7, minus
// the known disks at (0, 0) and (1, 0): 1014 probes.
TEST_F(MaintenanceSimTest, RescanOnLevel22ProbesEveryUnknownAddressButTheControllersOwn)
{
    CController* c = Open("old", kMaintenanceDisks);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ScanDevices(), 1);
    ASSERT_TRUE(sim_->control("insert 0 0 4"));
    EXPECT_LT(c->FindPhysDrive(0, 4, 0), 0) << "not found before a probe";

    ASSERT_EQ(c->RescanChannel(0, 1), 1) << std::hex << c->error;
    const auto probes = LoggedRecords(0x20000014);
    std::set<std::vector<int>> expected;
    for (int t = 0; t < 128; ++t)
        for (int lun = 0; lun < 8; ++lun)
            if (t != 7 && !(lun == 0 && (t == 0 || t == 1)))
                expected.insert({0, t, lun, 0});
    EXPECT_EQ(probes.size(), expected.size());
    EXPECT_EQ(Addresses(probes), expected);
    EXPECT_EQ(Logged(0x74), 0u);
    EXPECT_GE(c->FindPhysDrive(0, 4, 0), 0) << "the probed disk joined";
}

// From the "middle" profile on, one 0x74 with target 255 rescans the whole channel, and no probe
// is sent. A second ScanDevices alone does not pick up the inserted disk.
TEST_F(MaintenanceSimTest, RescanFromLevel23ScansTheWholeChannelOnce)
{
    CController* c = Open("middle", kMaintenanceDisks);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ScanDevices(), 1);
    ASSERT_TRUE(sim_->control("insert 0 0 4 5000"));
    ASSERT_EQ(c->ScanDevices(), 1);
    EXPECT_LT(c->FindPhysDrive(0, 4, 0), 0) << "an inserted disk waits for a scan";

    ASSERT_EQ(c->RescanChannel(0, 1), 1) << std::hex << c->error;
    EXPECT_EQ(Addresses(LoggedRecords(0x74)), (std::set<std::vector<int>>{{0, 255, 0, 0}}));
    EXPECT_EQ(Logged(0x74), 1u);
    EXPECT_EQ(Logged(0x20000014), 0u);
    EXPECT_GE(c->FindPhysDrive(0, 4, 0), 0);

    // Channel 3 does not exist in this configuration, so the rescan is rejected with
    // MODERR_BAD_PARAMETER.
    EXPECT_EQ(c->RescanChannel(3, 0), 0) << "no channel 3";
    EXPECT_EQ(c->error, MODERR_BAD_PARAMETER);
}

// LUN 0 of target 1 is already known, so one 0x74 is sent for each of LUNs 1 to 7: 7 requests.
TEST_F(MaintenanceSimTest, RescanTargetAsksOnlyForLunsNotYetKnown)
{
    CController* c = Open("new", kMaintenanceDisks);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ScanDevices(), 1);
    ASSERT_EQ(c->RescanTarget(0, 1, 0), 1);
    std::set<std::vector<int>> expected;
    for (int lun = 1; lun < 8; ++lun)
        expected.insert({0, 1, lun, 0});
    EXPECT_EQ(Addresses(LoggedRecords(0x74)), expected);
    EXPECT_EQ(Logged(0x74), 7u);
}

TEST_F(MaintenanceSimTest, LoadAllPreparesAndCommitsThenRereads)
{
    CController* c = Open("new", kMaintenanceDisks);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ScanDevices(), 1);
    ASSERT_TRUE(sim_->control("insert 0 0 2"));
    const size_t from = sim_->log().size();
    // LoadAll(0) sends 0x0B with 0 as its first data byte, then 0x03, and leaves nothing in the
    // state file.
    ASSERT_EQ(c->LoadAll(0), 1);
    EXPECT_EQ(SentSince(from), (std::vector<Sent>{{0x0B, 0xFFFF, 1}, {0x03, 0xFFFF, 1}}));
    EXPECT_EQ(LoggedRecords(0x0B).back()[kLoggedData], 0);
    EXPECT_EQ(c->error, 0u);
    EXPECT_EQ(State(), "");
    ASSERT_EQ(c->LoadAll(1), 1);
    EXPECT_GE(c->FindPhysDrive(0, 2, 0), 0) << "the load read the inserted disk";

    // The commit is made to fail with status 7. LoadAll still returns 1, and the status is kept in
    // the error word.
    ASSERT_TRUE(sim_->control("status 0 0x03 7"));
    EXPECT_EQ(c->LoadAll(0), 1);
    EXPECT_EQ(c->error, CTLERR_CONTROLLER + 7) << "the last result stays";
}

TEST_F(MaintenanceSimTest, NotifyOsDriveChangeWritesTheScsiLines)
{
    CController* c = Open("new");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->NotifyOsDriveChange(3, 1), 1) << std::hex << c->error;
    ASSERT_EQ(c->NotifyOsDriveChange(3, 0), 1);
    // -1 asks for a rescan of all drives and writes no line. -2 is out of range and fails with
    // MODERR_BAD_PARAMETER.
    ASSERT_EQ(c->NotifyOsDriveChange(-1, 0), 1) << "a rescan of all writes no line";
    // Each line ends with a NUL byte. Argument 1 writes the remove line and argument 0 writes the
    // add line, for host 0, channel 0, target 3, LUN 0.
    const std::string expected = std::string("scsi remove-single-device 0 0 3 0") + '\0' +
                                 "scsi add-single-device 0 0 3 0" + '\0';
    EXPECT_EQ(sim_->readFile("scsi"), expected);
    EXPECT_EQ(c->NotifyOsDriveChange(-2, 0), 0);
    EXPECT_EQ(c->error, MODERR_BAD_PARAMETER);
}

TEST_F(MaintenanceSimTest, StateListsTheDriversOwnLocks)
{
    CController* c = Open("new");
    ASSERT_NE(c, nullptr);
    const uint16_t drives[] = {2, 5};
    // The second argument is 1 to lock and 0 to unlock. Each locked host drive and channel gets
    // its own "driver" line, and unlocking all of them empties the state.
    ASSERT_EQ(ctl_lock_host_drives(0, 1, 2, drives), CTL_OK);
    ASSERT_EQ(ctl_lock_channel(0, 1, 1), CTL_OK);
    EXPECT_EQ(State(), "0 driver hostdrive 2\n0 driver hostdrive 5\n0 driver channel 1\n");
    ASSERT_EQ(ctl_lock_host_drives(0, 0, 2, drives), CTL_OK);
    ASSERT_EQ(ctl_lock_channel(0, 0, 1), CTL_OK);
    EXPECT_EQ(State(), "");
}

}  // namespace
