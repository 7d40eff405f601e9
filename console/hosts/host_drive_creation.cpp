// The creation of a new host drive: the choice of free disks and of the
// drive type, and the creation inside the controller's Maintenance Mode.
#include "host_drives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "array_records.h"
#include "byte_order.h"
#include "change_holds.h"
#include "closing_scope.h"
#include "console_texts.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_list.h"
#include "dialog_menu.h"
#include "disk_lines.h"
#include "disk_places.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "host_drive_carrier.h"
#include "input_box.h"
#include "key_codes.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "phys_drive_records.h"
#include "record_values.h"
#include "str_printf.h"

namespace {

// Tags 0..10 of typeMenu. EnableTypes disables each of them before enabling by the hostType
// constants.
constexpr int typeCount = 11;
// No new host drive is made once the highest host drive number is 99 or more.
constexpr int highestCreatable = 99;
// Offset in configPageA of the value whose bits 0..7 mark the cluster channels.
constexpr size_t pageAClusterChannels = 344;
constexpr uint16_t kindChain = 0x20;
constexpr uint16_t kindRaid0 = 0x10;
// Bits of info.featureByte. Either bit of featureParity enables RAID 4 and 5.
constexpr int featureRaid10 = 0x02;
constexpr int featureParity = 0x30;

// The tags must be the hostType values that EnableTypes, DefaultType and the range tests in
// Creation use, in this order.
MenuDef typeMenu = {61, 5, 0, " Choose Type ", nullptr,
                    {{"&Single Disk", 0},
                     {"&Chaining", 1},
                     {"RAID &0", 2},
                     {"RAID &1", 3},
                     {"RAID 1 + &HotFix", 4},
                     {"RAID &4", 5},
                     {"RAID 4 + H&otFix", 6},
                     {"RAID &5", 7},
                     {"RAID 5 + Ho&tFix", 8},
                     {"RAI&D 10", 9},
                     {"RAID 10 + Hot&Fix", 10},
                     {nullptr, 0}}};
// The tag is the stripe value MakeArray passes on, twice the KB shown. The default, 64 (32 KB) or
// 256 (128 KB), depends on the firmware level.
MenuDef stripeMenu = {30, 10, 0, "Strip. Size", nullptr,
                      {{"   16 KB   ", 32}, {"   32 KB   ", 64}, {"   64 KB   ", 128}, {"  128 KB   ", 256}, {nullptr, 0}}};
// Tag 1 makes MakeArray add RAID_DESTRUCTIVE to the array code.
MenuDef buildMenu = {20, 10, 0, " Choose Build Type ", nullptr,
                     {{"&Non-destructive    Build", 0}, {"&Destructive (fast) Build", 1}, {nullptr, 0}}};
// The prompt is a format string filled with the lower and upper bounds by AskCapacity.
InputDef capacityInput = {20, 11, 0, "Used Capacity per Drive (%ld..%ld MB): ", 10};

const int spaceKey[] = {' ', -1};

// In these types one disk becomes the hot fix drive and is not a member of the mirror or array.
bool HotFixType(int t)
{
    return t == hostTypeRaid1HotFix || t == hostTypeRaid4HotFix || t == hostTypeRaid5HotFix ||
           t == hostTypeRaid10HotFix;
}

// The RAID code of an array type.
int RaidCode(int t)
{
    // The mirror types, single, chaining and RAID 0 all fall to RAID_TYPE_0. MakeArray, its only
    // user, is not reached for the mirror types.
    switch (t) {
    case hostTypeRaid4:
    case hostTypeRaid4HotFix:
        return RAID_TYPE_4;
    case hostTypeRaid5:
    case hostTypeRaid5HotFix:
        return RAID_TYPE_5;
    case hostTypeRaid10:
    case hostTypeRaid10HotFix:
        return RAID_TYPE_10;
    default:
        return RAID_TYPE_0;
    }
}

int HighestHostDriveNumber(const CController& controller)
{
    // -1 without host drives, so any free number qualifies in FirstFreeNumber.
    int highest = -1;
    for (int i = 0; i < controller.hostDrives.count; ++i)
        highest = std::max(highest, controller.hostDrives[i].hostDriveNumber);
    return highest;
}

// The first free drive number above the highest host drive number, -1 when none.
int FirstFreeNumber(const CController& controller)
{
    const int highest = HighestHostDriveNumber(controller);
    // The first number in freeDrives order that is above the highest. With host drives 0 and 3 and
    // free numbers 1, 2, 4, 5, it gives 4.
    for (int k = 0; k < controller.freeDrives.count; ++k)
        if (controller.freeDrives[k].driveNumber > highest)
            return controller.freeDrives[k].driveNumber;
    return -1;
}

// A disk whose private host drive another controller has mounted.
bool MountedElsewhere(CPhysDrive& d)
{
    // An uninitialised disk, or one whose ownership read fails, counts as not mounted elsewhere.
    return d.GetInfo()[DEVINFO_INITIALISED] != 0 && d.ReadOwnership() && d.GetOwnership()[OWNERSHIP_FLAGS] != 0;
}

// A disk a new host drive may be made of.
bool IsCandidate(CController& controller, CPhysDrive& d)
{
    // Ownership is only checked at firmware level 30 or above.
    return IsFreeDisk(controller, d) && !(controller.FirmwareLevel() >= 30 && MountedElsewhere(d));
}

// M5060 when no host drive number is left above the highest one.
bool NoNumberLeft(const CController& controller)
{
    // M5060 is formatted with 99 when the highest number has reached it.
    if (HighestHostDriveNumber(controller) < highestCreatable)
        return false;
    tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M5060"), highestCreatable);
    ShowMessage(SharedText(), 1, 1);
    return true;
}

bool OldFormatInitialised(const CPhysDrive& d)
{
    return d.GetInfo()[DEVINFO_INITIALISED] != 0 && d.GetInfo()[DEVINFO_FORMAT] == oldDiskFormat;
}

// The parameters a new disk is initialised with, by its channel's speed code.
DiskParameters NewDiskParameters(const CController& controller, const CPhysDrive& d)
{
    const uint8_t speed = ChannelBusType(controller, d.GetChannel());
    DiskParameters p;
    // Speed codes 8..10 give rate 160000 and 11..12 give 320000, both with mode 0x31; any other
    // code gives 80000 with mode 0x11.
    if (speed >= 8 && speed <= 10) {
        p.transferMode = 0x31;
        p.transferRate = 160000;
    } else if (speed == 11 || speed == 12) {
        p.transferMode = 0x31;
        p.transferRate = 320000;
    } else {
        p.transferMode = 0x11;
        p.transferRate = 80000;
    }
    p.disconnect = 1;
    p.syncTransfer = 1;
    p.cacheBits = controller.FirmwareLevel() < 19 ? 1 : 0x14;
    p.taggedQueues = 1;
    p.domainValidation = 0;
    p.diskFormat = 2;
    return p;
}

// The capacity dialog: the value chosen in MB, the upper bound for ESC.
long AskCapacity(const CController& controller, long upper)
{
    // Before firmware 0x1F0000 the lower bound is 1 MB. Otherwise it is the reserved area's bytes
    // shifted down by 20, plus 1: a 0x200000-byte area gives 3 MB.
    const long lower = controller.FirmwareVersion() < 0x1F0000
                           ? 1
                           : static_cast<long>(wire::get32(controller.boardDetails, boardDetailsReservedArea) >> 20) + 1;
    char prompt[96];
    tui::strPrintf(prompt, capacityInput.prompt, lower, upper);
    for (;;) {
        // A new box is made for each attempt. It starts from the upper bound, and the edit is
        // limited to 11 of the 16 buffer bytes.
        CInputBox box(&capacityInput);
        if (!box.Open(prompt, nullptr)) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return upper;
        }
        char text[16];
        tui::strPrintf(text, "%ld", upper);
        box.Edit(std::span<char>(text, 11));
        // ESC, like a box that cannot open, returns the upper bound. Callers read that as "leave
        // the capacity as it is".
        if (box.LastKey() != tui::keyEnter)
            return upper;
        // Digits only: a typo ("1O24", "2,048") is asked again, as a value
        // out of range is, never read as the number before it.
        const long value = TextToInt(text);
        // A value out of range asks again with the same bounds.
        if (value >= lower && value <= upper)
            return value;
    }
}

// Enables the type items by the disk count and the controller's features.
void EnableTypes(const CController& controller, CTagMenu& menu, int c)
{
    // Everything is disabled first, then enabled by the marked count c. With c = 4 and both
    // feature groups, RAID 10 is enabled (even count) and RAID 10 + HotFix is not; it needs an odd
    // count of 5 or more.
    for (int id = 0; id < typeCount; ++id)
        menu.DisableItem(id);
    const int features = controller.info.featureByte;
    if (c >= 1)
        menu.EnableItem(hostTypeSingle);
    if (c >= 2) {
        if (controller.info.chainingValue != 0)
            menu.EnableItem(hostTypeChaining);
        if (controller.info.raid0Value != 0 || (features & featureRaid0))
            menu.EnableItem(hostTypeRaid0);
        if (controller.info.raid1Value != 0) {
            menu.EnableItem(hostTypeRaid1);
            if (c >= 3)
                menu.EnableItem(hostTypeRaid1HotFix);
        }
    }
    if (features & featureParity) {
        if (c >= 3) {
            menu.EnableItem(hostTypeRaid4);
            menu.EnableItem(hostTypeRaid5);
        }
        if (c >= 4) {
            menu.EnableItem(hostTypeRaid4HotFix);
            menu.EnableItem(hostTypeRaid5HotFix);
        }
    }
    if (features & featureRaid10) {
        if (c >= 4 && c % 2 == 0)
            menu.EnableItem(hostTypeRaid10);
        if (c >= 5 && c % 2 == 1)
            menu.EnableItem(hostTypeRaid10HotFix);
    }
}

int DefaultType(int c)
{
    // Four or more disks default to RAID 5 + HotFix, three to RAID 5, two to RAID 1, and one to
    // Single Disk.
    return c >= 4 ? hostTypeRaid5HotFix : c == 3 ? hostTypeRaid5 : c == 2 ? hostTypeRaid1 : hostTypeSingle;
}

// One creation run, with the state its steps share.
class Creation {
public:
    // The disk indices are copied, because ReadAgain replaces them after re-reading the
    // configuration.
    Creation(CController& controller, int count, const int* disks, int type)
        : c_(controller), disks_(disks, disks + count), t_(type)
    {
    }

    int Run();

private:
    // The failure end: the failing code (0: already shown), then leaving
    // Maintenance Mode and re-reading.
    int Fail(uint32_t code);
    // Under the access: reads the configuration again, finds the chosen
    // disks there by their addresses, each still free, and chooses the new
    // drive's number from that read. 1 to go on; otherwise -1 with the
    // access given back: after a failed read (the failure end), or when
    // another program has changed what the choice rests on (the message
    // says why).
    int ReadAgain();
    bool PrepareDisks();
    // Re-reads the configuration after a step; false with the controller's code.
    bool ReRead();
    bool MakeLogicalDrives();
    bool MakeRedundancy();
    bool MakeArray(CLogDrive& master, int members);
    void FinishHostDrives();
    int Number(int k) const { return numbers_[static_cast<size_t>(k)]; }
    // A chain, or a striped drive made without an array: one logical drive of all disks.
    bool OneLogicalDrive() const
    {
        return t_ == hostTypeChaining || (t_ == hostTypeRaid0 && !(c_.info.featureByte & featureRaid0));
    }
    // Free drive numbers the type takes: one per disk, or one for one logical drive.
    int NumbersNeeded() const { return OneLogicalDrive() ? 1 : static_cast<int>(disks_.size()); }

    CController& c_;
    std::vector<int> disks_;
    int t_;
    // Set by ReadAgain from the configuration read under the access. The smallest disk's logical
    // drive takes this number, or the single logical drive does.
    int chosen_ = -1;                 // the chosen free drive number
    // One number per disk, in disks_ order, or just chosen_ for one logical drive. For Single Disk
    // these are the created host drives.
    std::vector<int> numbers_;        // drive numbers in selection order
    // The number of the finished drive. When MakeLogicalDrives already set it, Run skips
    // MakeRedundancy.
    int newNumber_ = -1;
    // Nonzero when the user chose a cluster drive. FinishHostDrives then makes every created host
    // drive a cluster drive.
    int clusterAnswer_ = 0;
    // The code Run hands to Fail; 0 means the step has already shown its message.
    uint32_t failure_ = 0;
    ClosingScope access_;             // the whole configuration's access, once taken
};

// The access is released when it was taken; otherwise Maintenance Mode is left directly. The
// configuration is then read again whatever happened, and 0 is always returned.
int Creation::Fail(uint32_t code)
{
    CloseWaitBox();
    if (code != 0)
        ShowErrorCode(code);
    ShowWaitBox(MessageText("M2000"), 0);
    if (access_)
        access_.release();
    else
        c_.LeaveDriveMaintenance(-1);
    const int read = c_.Refresh();
    CloseWaitBox();
    if (!read)
        ShowErrorCode(c_.error);
    return 0;
}

int Creation::ReadAgain()
{
    // The disks' places are taken before the re-read, because the indices may change.
    // FindDisksAgain maps them back into disks_ and requires each to still be a candidate.
    const std::vector<DiskPlace> places = PlacesOf(c_, disks_);
    if (!c_.Refresh()) {
        Fail(c_.error);
        return -1;
    }
    const bool found = FindDisksAgain(c_, places, IsCandidate, disks_);
    chosen_ = FirstFreeNumber(c_);
    if (found && HighestHostDriveNumber(c_) < highestCreatable && chosen_ >= 0 &&
        c_.freeDrives.count >= NumbersNeeded())
        return 1;
    CloseWaitBox();
    access_.release();
    // M5077 when the disks changed, M5060 when no number is left, otherwise M4035 for too few free
    // drive numbers.
    if (!found)
        ShowChangeEnd(MessageText("M5077"), 1);
    else if (!NoNumberLeft(c_))
        ShowMessage(MessageText("M4035"), 1, 1);
    return -1;
}

bool Creation::ReRead()
{
    // Only a result of exactly 1 counts as a successful read.
    if (c_.ReadConfiguration() == 1)
        return true;
    failure_ = c_.error;
    return false;
}

bool Creation::PrepareDisks()
{
    // With this firmware, outside non-build mode, old-format disks are deinitialised and then
    // initialised below with new parameters. Refresh updates the info that the initialised test
    // reads.
    const bool reformat = c_.FirmwareVersion() > 0x20FFFF && !NonBuildMode(c_);
    for (const int i : disks_) {
        CPhysDrive& d = c_.physDrives[i];
        if (reformat && OldFormatInitialised(d)) {
            if (!d.Deinitialize()) {
                failure_ = d.error;
                return false;
            }
            d.Refresh();
        }
        if (d.GetInfo()[DEVINFO_INITIALISED] != 0)
            continue;
        DiskParameters p = NewDiskParameters(c_, d);
        // The failure names the disk, its channel (blank when the index is out of range) and its
        // position. The message is shown here, so failure_ is 0.
        if (!d.Initialize(&p)) {
            CloseWaitBox();
            const int channel = d.GetChannel();
            tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M4052"), DeviceName(d),
                           channel >= 0 && channel < CONTROLLER_MAX_CHANNELS ? c_.channels[channel].name : "",
                           d.GetPosition());
            ShowChangeEnd(SharedText(), 1);
            failure_ = 0;
            return false;
        }
    }
    return true;
}

bool Creation::MakeLogicalDrives()
{
    const int count = static_cast<int>(disks_.size());
    // Index in freeDrives of chosen_, which ReadAgain found present.
    const int chosenEntry = FreeEntryIndex(c_, chosen_);
    if (OneLogicalDrive()) {
        // A copy of the chosen entry gets every disk and is created as a chain or a RAID 0 kind in
        // one step.
        CFreeDrive entry = c_.freeDrives[chosenEntry];
        for (const int i : disks_)
            entry.AddDisk(i);
        if (!entry.Create(t_ == hostTypeChaining ? kindChain : kindRaid0, 1)) {
            failure_ = entry.error;
            return false;
        }
        newNumber_ = chosen_;
        numbers_.assign(1, chosen_);
        return true;
    }
    // The smallest disk takes the chosen number, the others the next free ones.
    int smallest = 0;
    // The first disk with the smallest capacity wins ties.
    for (int k = 1; k < count; ++k)
        if (wire::get32(c_.physDrives[disks_[static_cast<size_t>(k)]].GetInfo(), DEVINFO_CAPACITY) <
            wire::get32(c_.physDrives[disks_[static_cast<size_t>(smallest)]].GetInfo(), DEVINFO_CAPACITY))
            smallest = k;
    std::vector<CFreeDrive> entries;
    numbers_.assign(static_cast<size_t>(count), -1);
    int next = 0;
    // The smallest disk takes the chosen entry; the others take free entries in order, skipping
    // it. With 3 disks, smallest 1 and chosen entry 2, they get entries 0, 2 and 1.
    for (int k = 0; k < count; ++k) {
        int e = chosenEntry;
        if (k != smallest) {
            if (next == chosenEntry)
                ++next;
            e = next++;
        }
        entries.push_back(c_.freeDrives[e]);
        numbers_[static_cast<size_t>(k)] = entries.back().driveNumber;
    }
    for (int k = 0; k < count; ++k)
        entries[static_cast<size_t>(k)].AddDisk(disks_[static_cast<size_t>(k)]);
    // Only the smallest disk of a mirror is created in steps, so its used capacity can be asked
    // for. Capacity shifted down by 11 gives MB, so 4194304 gives 2048 MB.
    const bool mirror = t_ == hostTypeRaid1 || t_ == hostTypeRaid1HotFix;
    bool asked = false;
    for (int k = 0; k < count; ++k) {
        CFreeDrive& entry = entries[static_cast<size_t>(k)];
        const int last = k == count - 1 ? 1 : 0;
        int ok;
        if (mirror && k == smallest) {
            ShowWaitBox(MessageText("M2000"), 0);
            ok = entry.CreateLogicalDrive(0);
            uint32_t capacity = 0;
            if (ok)
                ok = entry.GetCapacity(&capacity);
            if (ok) {
                const long upper = static_cast<long>(capacity >> 11);
                CloseWaitBox();
                const long value = AskCapacity(c_, upper);
                // The used capacity is set only when the answer differs from the whole capacity.
                if (value != upper)
                    ok = entry.SetUsedCapacity(static_cast<uint32_t>(value) << 11);
            }
            ShowWaitBox(MessageText("M2000"), 0);
            if (ok)
                ok = entry.Commit(last);
        } else {
            ok = entry.Create(0, last);
        }
        if (!ok) {
            // The entry's code is used when it has one, otherwise the controller's.
            failure_ = entry.error != 0 ? entry.error : c_.error;
            return false;
        }
        // For Single Disk the cluster question is asked once, after the first drive, for all the
        // disks.
        if (t_ == hostTypeSingle && !asked) {
            asked = true;
            clusterAnswer_ = AskClusterDriveType(c_, count, disks_.data(), 0);
        }
    }
    return true;
}

bool Creation::MakeArray(CLogDrive& master, int members)
{
    int code = RaidCode(t_);
    // The default stripe is 64 below firmware level 24 and 256 above; only advanced setup offers
    // the stripe menu.
    int stripe = c_.FirmwareLevel() < 24 ? 64 : 256;
    CloseWaitBox();  // the choices below come first
    if (SetupMode() == advancedSetup) {
        const int picked = RunChoiceMenu(&stripeMenu, 1, stripe);
        if (picked > 0)
            stripe = picked;
    }
    int spans = 0;
    int arrayNumber = -1;
    // Below level 19 one call creates the array and its host drive, with no capacity or cluster
    // question.
    if (c_.FirmwareLevel() < 19) {
        ShowWaitBox(MessageText("M2000"), 0);
        if (!master.CreateArrayWithHostDrive(code, &spans, &arrayNumber, static_cast<uint32_t>(stripe), 0)) {
            failure_ = master.error;
            return false;
        }
        newNumber_ = arrayNumber >= 0 ? arrayNumber : chosen_;
        return ReRead();
    }
    clusterAnswer_ = AskClusterDriveType(c_, static_cast<int>(disks_.size()), disks_.data(), code);
    // The destructive build is offered only for the RAID 4 and 5 types (tags 5..8), without a
    // cluster drive, with the option on, on firmware above 0x180002 and outside non-build mode.
    if (code != RAID_TYPE_10 && !clusterAnswer_ && Options().destructive && c_.FirmwareVersion() > 0x180002 &&
        t_ >= hostTypeRaid4 && t_ <= hostTypeRaid5HotFix && !NonBuildMode(c_)) {
        if (RunChoiceMenu(&buildMenu, 1, 1) == 1) {
            code |= RAID_DESTRUCTIVE;
            ShowMessage(MessageText("M5041"), 0, 1);
        }
    }
    ShowWaitBox(MessageText("M2000"), 0);
    if (!master.CreateArray(code, &spans, &arrayNumber, static_cast<uint32_t>(stripe))) {
        failure_ = master.error;
        return false;
    }
    uint32_t largest = 0;
    uint32_t capacity = 0;
    if (!master.GetArrayCapacity(&largest, &capacity)) {
        failure_ = master.error;
        return false;
    }
    const int raid = code & ~RAID_DESTRUCTIVE;
    // Per-disk data share: all members for RAID 0, half for RAID 10, one less for parity. For 4
    // RAID 5 members with 6144 MB largest, the bound is 2048 MB; answering 1000 sets 3000 MB.
    int divisor = raid == RAID_TYPE_0 ? members : raid == RAID_TYPE_10 ? members / 2 : members - 1;
    divisor = std::max(divisor, 1);
    const long upper = static_cast<long>(largest >> 11) / divisor;
    CloseWaitBox();
    const long value = AskCapacity(c_, upper);
    if (value != upper)
        master.SetArrayCapacity(static_cast<uint32_t>(value * divisor) << 11);
    ShowWaitBox(MessageText("M2000"), 0);
    // The array number reported by the controller is used when there is one, otherwise chosen_.
    newNumber_ = arrayNumber >= 0 ? arrayNumber : chosen_;
    master.CreateArrayHostDrive(0);
    return ReRead();
}

bool Creation::MakeRedundancy()
{
    const int count = static_cast<int>(disks_.size());
    // The hot fix is the last disk's drive, or the one before when the last disk is the smallest
    // and so the master. With 4 disks and disk 3 the smallest, it is numbers_[2].
    int hotFix = -1;
    if (HotFixType(t_)) {
        hotFix = Number(count - 1);
        if (hotFix == chosen_ && count >= 2)
            hotFix = Number(count - 2);
    }
    int m = c_.FindLogicalDrive(chosen_);
    if (m < 0) {
        failure_ = c_.error;
        return false;
    }
    CLogDrive& master = c_.logDrives[m];
    // The master counts as a member. Every other drive except the hot fix joins as a pending
    // component, so 5 disks of RAID 5 + HotFix give 4 members.
    int members = 1;
    for (int k = 0; k < count; ++k) {
        const int n = Number(k);
        if (n == chosen_ || n == hotFix)
            continue;
        const int i = c_.FindLogicalDrive(n);
        if (i < 0) {
            failure_ = c_.error;
            return false;
        }
        master.AddPendingComponent(i);
        ++members;
    }
    if (t_ == hostTypeRaid1 || t_ == hostTypeRaid1HotFix) {
        ShowWaitBox(MessageText("M2000"), 0);
        if (!master.MakeMirror(0)) {
            failure_ = master.error;
            return false;
        }
        newNumber_ = chosen_;
        if (!ReRead())
            return false;
        if (t_ == hostTypeRaid1HotFix) {
            // The mirror and the hot fix drive are found in the configuration re-read after
            // MakeMirror.
            const int mi = c_.FindMirrorDrive(chosen_);
            const int hi = c_.FindLogicalDrive(hotFix);
            if (mi < 0 || hi < 0) {
                failure_ = c_.error;
                return false;
            }
            CMirrorDrive& mirror = c_.mirrorDrives[mi];
            mirror.AddPendingComponent(hi);
            if (!mirror.AddHotFixDrives(0)) {
                failure_ = mirror.error;
                return false;
            }
        }
        return true;
    }
    if (!MakeArray(master, members))
        return false;
    if (hotFix >= 0) {
        // The array is found by the number MakeArray set, in the configuration it re-read.
        const int ai = c_.FindArrayDrive(newNumber_);
        const int hi = c_.FindLogicalDrive(hotFix);
        if (ai < 0 || hi < 0) {
            failure_ = c_.error;
            return false;
        }
        CArrayDrive& array = c_.arrayDrives[ai];
        array.AddPendingComponent(hi);
        if (!array.AddHotFixDrives(0, 0)) {
            failure_ = array.error;
            return false;
        }
    }
    return true;
}

void Creation::FinishHostDrives()
{
    // Single Disk created one host drive per number; the other types created one, newNumber_.
    const std::vector<int> created = t_ == hostTypeSingle ? numbers_ : std::vector<int>{newNumber_};
    for (const int n : created) {
        const int h = c_.FindHostDrive(n);
        if (h < 0)
            continue;
        int enabled = 0;
        CHostDrive& drive = c_.hostDrives[h];
        if (drive.IsClusterEnabled(&enabled) && enabled)
            drive.SetWriteBackCache(0);
    }
    // Types after RAID 0 in tag order, from RAID 1 on, get their disks placed in enclosure slots.
    if (t_ > hostTypeRaid0) {
        CloseWaitBox();
        SetupEnclosureSlots(c_, static_cast<int>(disks_.size()), disks_.data());
    }
    if (clusterAnswer_)
        for (const int n : created)
            MakeClusterHostDrive(c_, n);
}

int Creation::Run()
{
    // Checked before the question; ReadAgain checks it again under the access.
    if (c_.freeDrives.count == 0 || c_.freeDrives.count < NumbersNeeded()) {
        ShowMessage(MessageText("M4035"), 1, 1);
        return 0;
    }
    char question[512];
    // Non-build mode asks M3041 for the RAID 4 and 5 types; every other case asks M3006 for a host
    // drive.
    if (NonBuildMode(c_) && t_ >= hostTypeRaid4 && t_ <= hostTypeRaid5HotFix)
        tui::strPrintf(question, "%s", MessageText("M3041"));
    else
        tui::strPrintf(question, MessageText("M3006"), "Host");
    if (!AskYesNo(question, 1))
        return 0;
    if (FirstFreeNumber(c_) < 0) {
        ShowMessage(MessageText("M4035"), 1, 1);
        return 0;
    }
    if (!c_.EnterDriveMaintenanceRetrying(-1)) {
        ShowRefusal(c_.error, "M5042");
        // When another owner holds the access, only the refusal is shown. Otherwise Fail also
        // leaves Maintenance Mode and re-reads.
        return AccessOwnedElsewhere(c_.error) ? 0 : Fail(0);
    }
    // From here each end releases the access, and with it Maintenance Mode.
    access_ = ControllerAccessTaken(c_, -1);
    ShowWaitBox(MessageText("M2000"), 0);
    if (const int ready = ReadAgain(); ready != 1)
        return ready;
    if (!PrepareDisks())
        return Fail(failure_);
    c_.AddFlags(1);
    if (!MakeLogicalDrives())
        return Fail(failure_);
    if (t_ != hostTypeSingle) {
        if (newNumber_ < 0 && !MakeRedundancy())
            return Fail(failure_);
    }
    FinishHostDrives();
    ShowWaitBox(MessageText("M2000"), 0);
    const int read = c_.Refresh();
    // A failed final read is shown, but the creation still counts as done.
    if (!read) {
        CloseWaitBox();
        ShowErrorCode(c_.error);
        ShowWaitBox(MessageText("M2000"), 0);
    }
    access_.release();
    // The first number for Single Disk, otherwise the finished drive's number.
    c_.NotifyOsDriveChange(t_ == hostTypeSingle && !numbers_.empty() ? numbers_.front() : newNumber_, 0);
    CloseWaitBox();
    return 1;
}

// The disk list's lines with their marks.
void FillDiskLines(CListBox& list, const CController& controller, const std::vector<int>& candidates,
                   const std::vector<bool>& marked)
{
    for (size_t k = 0; k < candidates.size(); ++k)
        list.SetLine(static_cast<int>(k), marked[k] ? '*' : ' ',
                     DiskLineText(controller, controller.physDrives[candidates[k]]));
}

}  // namespace

int FreeEntryIndex(const CController& controller, int number)
{
    for (int k = 0; k < controller.freeDrives.count; ++k)
        if (controller.freeDrives[k].driveNumber == number)
            return k;
    // -1 when no free entry has the number.
    return -1;
}

int BuildNewHostDrive(CController& controller, int count, const int* disks, int type)
{
    if (count <= 0 || disks == nullptr)
        return 0;
    Creation creation(controller, count, disks, type);
    return creation.Run();
}

int AskClusterDriveType(CController& controller, int count, const int* disks, int raidCode)
{
    const int raid = raidCode & ~RAID_DESTRUCTIVE;
    // No cluster drive without the cluster feature. At firmware level 30 and above, only the raid
    // values 0 and 5 allow one.
    if (!controller.IsClusterEnabled() || (controller.FirmwareLevel() >= 30 && raid != 0 && raid != 5))
        return 0;
    const uint32_t mask = controller.configPageA[pageAClusterChannels];
    for (int k = 0; k < count; ++k) {
        const int channel = controller.physDrives[disks[k]].GetChannel();
        // Every disk must be on one of the first eight channels, within the channel count, with
        // its bit set in the mask.
        if (channel < 0 || channel >= controller.info.channelCount || channel >= 8 || !(mask & (1u << channel)))
            return 0;
    }
    // The wait box is hidden while the question is shown.
    WaitBoxPause pause;
    return AskYesNo(MessageText("M3105"), 0);
}

int MakeClusterHostDrive(CController& controller, int number)
{
    const int h = controller.FindHostDrive(number);
    if (h < 0)
        return 0;
    ClosingScope wait = WaitBoxScope();
    CHostDrive& drive = controller.hostDrives[h];
    // Type 2 is used below firmware level 30, 1 from level 30 on. The error code is kept before
    // the wait box closes.
    if (!drive.SetClusterType(controller.FirmwareLevel() < 30 ? 2 : 1, 0)) {
        const uint32_t code = drive.error;
        wait.release();
        ShowErrorCode(code);
        return 0;
    }
    const int read = controller.ReadConfiguration();
    wait.release();
    if (read != 1)
        ShowErrorCode(controller.error);
    // 1 even when the re-read failed, since the type was set.
    return 1;
}

int CreateNewHostDrive(CController& controller)
{
    if (NoNumberLeft(controller))
        return 0;
    std::vector<int> candidates;
    for (int i = 0; i < controller.physDrives.count; ++i)
        if (IsCandidate(controller, controller.physDrives[i]))
            candidates.push_back(i);
    if (candidates.empty()) {
        ShowMessage(MessageText("M5003"), 0, 1);
        return 0;
    }
    std::vector<bool> marked(candidates.size(), false);
    // Old-format disks are asked about only when PrepareDisks would reformat them, and only in
    // advanced setup.
    const bool askFormat = controller.FirmwareVersion() > 0x20FFFF && SetupMode() == advancedSetup &&
                           !NonBuildMode(controller);
    CListBox list(DiskListDef(controller), static_cast<int>(candidates.size()), 1);
    if (!list.IsOk() || !list.Open(nullptr, MessageText("M1005"))) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 1;
    }
    // Shown before the type menu opens beside it, so that its saved
    // background holds what lies under both.
    FillDiskLines(list, controller, candidates, marked);
    list.Show();
    CTagMenu types(&typeMenu, 1);
    if (!types.IsOk() || !types.Open()) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 1;
    }
    int line = 0;
    for (;;) {
        // Each round redraws the marks, enables the types for the marked count, shows the type
        // menu as inactive and makes the list active.
        FillDiskLines(list, controller, candidates, marked);
        const int selected = static_cast<int>(std::count(marked.begin(), marked.end(), true));
        EnableTypes(controller, types, selected);
        types.SetShowSelection(0);
        types.SetFrameAttr(types.InactiveFrameAttr());
        types.Show();
        list.SetShowSelection(1);
        int key = 0;
        const int result = list.Run(line, spaceKey, &key);
        // ESC ends the screen; -3 also shows M4000.
        if (result < 0) {
            if (result == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        line = result;
        if (key == ' ') {
            const size_t k = static_cast<size_t>(result);
            // Marking an old-format disk asks M3109 first, and No leaves it unmarked; unmarking
            // never asks.
            if (!marked[k] && askFormat && OldFormatInitialised(controller.physDrives[candidates[k]]) &&
                !AskYesNo(MessageText("M3109"), 1))
                continue;
            marked[k] = !marked[k];
            continue;
        }
        std::vector<int> disks;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (marked[k])
                disks.push_back(candidates[k]);
        // ENTER with nothing marked stays in the list.
        if (disks.empty())
            continue;
        list.SetShowSelection(0);
        list.SetFrameAttr(list.InactiveFrameAttr());
        list.Show();
        types.SetShowSelection(1);
        const int type = types.Run(DefaultType(static_cast<int>(disks.size())));
        if (type == -3)
            ShowMessage(MessageText("M4000"), 0, 1);
        // ESC in the type menu returns to the list with the marks kept.
        if (type < 0)
            continue;
        // Done, or the configuration read anew under the choice: back to the list.
        if (BuildNewHostDrive(controller, static_cast<int>(disks.size()), disks.data(), type) != 0)
            return 1;
    }
}
