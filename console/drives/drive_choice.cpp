/*
 * Finds the logical drive to add to an array, RAID-1 or logical drive. A DriveRef names the
 * target; its capacity and old-format test set what a candidate must meet, CollectCandidates
 * gathers free logical drives, offered disks and a hot plug line, and SelectReplacementDrive shows
 * them. AddDriveToArray acts on the chosen line: a free logical drive is returned, a new disk
 * becomes a single-disk logical drive under the target's access, and the hot plug line runs the
 * caller's HotPlugStep. Both later paths read the lists again, so the DriveRef is repointed by
 * number afterwards.
 */
#include "drive_choice.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "array_drive_parts.h"
#include "byte_order.h"
#include "change_holds.h"
#include "configuration_read.h"
#include "controller.h"
#include "dialog_list.h"
#include "disk_lines.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "listed_drive.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "record_values.h"
#include "str_printf.h"

namespace {

// InitializeNewLogicalDrive deinitialises a disk of the other format only on firmware versions
// above this.
constexpr uint32_t oldFormatFirmware = 0x20FFFF;
// From this firmware level on, initialised disks owned by another controller are left out of the
// candidates.
constexpr uint8_t ownershipLevel = 30;

// The columns match SetCandidateLine's five texts: type, place or number, name, capacity in MB and
// owner label.
ListDef candidateList = {3, 5, 0, 1, 70, -1, nullptr, nullptr,
                         " Type   Chn-ID/No  Name                     Capacity  belongs to   ",
                         {" %-6s %-9s  %-24s%7ld MB  %-13s", nullptr}};

// Points the reference at drive `number` of its kind; 0 when it is gone.
int FindRefByNumber(CController& controller, DriveRef& ref, int number)
{
    // k stays -1 for an unknown kind, which gives 0 and changes no pointer; for a known kind, a
    // missing drive nulls only that kind's pointer.
    int k = -1;
    switch (ref.kind) {
    case driveRefArray:
        k = controller.FindArrayDrive(number);
        ref.array = k >= 0 ? &controller.arrayDrives[k] : nullptr;
        break;
    case driveRefMirror:
        k = controller.FindMirrorDrive(number);
        ref.mirror = k >= 0 ? &controller.mirrorDrives[k] : nullptr;
        break;
    case driveRefLogical:
        k = controller.FindLogicalDrive(number);
        ref.logical = k >= 0 ? &controller.logDrives[k] : nullptr;
        break;
    default:
        break;
    }
    return k >= 0 ? 1 : 0;
}

// A disk that " Select Drive to be added " offers, its capacity aside: a
// ready disk in no logical drive (by the configuration's link and by the
// disk's own word, which is only as new as the last scan).
bool OfferedDisk(const CController&, CPhysDrive& d)
{
    return d.DeviceType() == DEVICE_TYPE_DISK && d.logDriveIndex < 0 &&
           wire::get16(d.GetInfo(), DEVINFO_LOG_DRIVE) == noLogicalDrive && d.GetInfo()[DEVINFO_READY] != 0;
}

// The candidates of `flags` for a drive of at least `capacity` sectors.
std::vector<DriveCandidate> CollectCandidates(CController& controller, const DriveRef& ref, uint32_t capacity,
                                              int diskFormat, int flags)
{
    std::vector<DriveCandidate> out;
    // A free logical drive is in no array or RAID-1, has no shared bit, is usable and large
    // enough, and is not a pool hot fix.
    if (flags & candidateFreeLogical) {
        for (int i = 0; i < controller.logDrives.count; ++i) {
            CLogDrive& d = controller.logDrives[i];
            // The referenced drive itself is never its own new component.
            if (ref.kind == driveRefLogical && ref.logical == &d)
                continue;
            if (d.arrayIndex < 0 && d.mirrorIndex < 0 && (d.GetNumber() & sharedBit) == 0 &&
                d.GetInfo()[LDINFO_USABLE] != 0 && LogicalCapacity(d) >= capacity && !d.IsPoolHotFix())
                out.push_back({candidateFreeLogical, &d, nullptr});
        }
    }
    if (flags & candidateNewDisk) {
        for (int i = 0; i < controller.physDrives.count; ++i) {
            CPhysDrive& d = controller.physDrives[i];
            if (!OfferedDisk(controller, d) || !DiskHasCapacity(controller, d, capacity, diskFormat))
                continue;
            // An initialised disk is checked for ownership only on firmware level 30 or above; a
            // disk whose ownership record cannot be read stays offered.
            if (controller.FirmwareLevel() >= ownershipLevel && d.GetInfo()[DEVINFO_INITIALISED] != 0 &&
                d.ReadOwnership() && OwnedByOtherController(controller, d))
                continue;
            out.push_back({candidateNewDisk, nullptr, &d});
        }
    }
    // The hot plug line is always last and carries no drive.
    if (flags & candidateHotPlug)
        out.push_back({candidateHotPlug, nullptr, nullptr});
    return out;
}

// Shows the chosen line of the candidate list.
void SetCandidateLine(CListBox& list, int line, const CController& controller, const DriveCandidate& c)
{
    if (c.kind == candidateFreeLogical) {
        char number[16];
        // Masking with sharedBit - 1 leaves only the bits below the shared bit in the shown
        // number.
        tui::strPrintf(number, "No. %3d", c.logical->GetNumber() & (sharedBit - 1));
        const std::string label = LogicalDriveHostLabel(controller, *c.logical);
        list.SetLine(line, "Log", number, DriveName(*c.logical), static_cast<long>(LogicalCapacity(*c.logical) >> 11),
                     label);
    } else if (c.kind == candidateNewDisk) {
        const uint8_t* info = c.disk->GetInfo();
        const int channel = c.disk->GetChannel();
        char place[32];
        tui::strPrintf(place, "%s %s",
                       channel >= 0 && channel < CONTROLLER_MAX_CHANNELS ? controller.channels[channel].name : "",
                       c.disk->GetPosition());
        const uint64_t blocks = wire::get32(info, DEVINFO_CAPACITY);
        const uint64_t blockSize = wire::get16(info, DEVINFO_BLOCK_SIZE);
        // Capacity in MB is block size times blocks/1024, shifted right by 10: 4194304 blocks of
        // 512 bytes give 512 * 4096 >> 10 = 2048.
        list.SetLine(line, "Disk", place, DeviceName(*c.disk), static_cast<long>((blockSize * (blocks / 1024)) >> 10),
                     "---");
    } else {
        list.SetLineText(line, MessageText("M1069"));
    }
}

// The referenced drive as its list showed it.
ListedDrive ListedRef(CController& controller, const DriveRef& ref)
{
    if (ref.kind == driveRefArray && ref.array)
        return ListedArray(*ref.array);
    if (ref.kind == driveRefMirror && ref.mirror)
        return ListedMirror(controller, *ref.mirror);
    if (ref.kind == driveRefLogical && ref.logical)
        return ListedLogical(*ref.logical);
    return {};
}

// The drive of `kind` numbered `number` in the lists as they are now; none
// when there is none.
std::optional<ListedDrive> ListedRefNumbered(CController& controller, int kind, int number)
{
    if (kind == driveRefArray)
        return ListedArrayNumbered(controller, number);
    if (kind == driveRefMirror)
        return ListedMirrorNumbered(controller, number);
    if (kind == driveRefLogical)
        return ListedLogicalNumbered(controller, number);
    return std::nullopt;
}

}  // namespace

DiskParameters NewDiskParameters(const CController& controller, const CPhysDrive& disk, int diskFormat)
{
    const uint8_t bus = ChannelBusType(controller, disk.GetChannel());
    DiskParameters p;
    // Bus types 8 to 10 and 11 to 12 take mode 49 at 160000 and 320000; any other bus type,
    // including 0 for an out-of-range channel, takes mode 17 at 80000.
    if (bus >= 8 && bus <= 10) {
        p.transferMode = 49;
        p.transferRate = 160000;
    } else if (bus == 11 || bus == 12) {
        p.transferMode = 49;
        p.transferRate = 320000;
    } else {
        p.transferMode = 17;
        p.transferRate = 80000;
    }
    p.disconnect = 1;
    p.syncTransfer = 1;
    // Firmware level 18 and below takes cache bits 1; later levels take 20.
    p.cacheBits = controller.FirmwareLevel() <= 18 ? 1 : 20;
    p.taggedQueues = 1;
    p.domainValidation = 0;
    p.diskFormat = static_cast<uint8_t>(diskFormat);
    return p;
}

ClosingScope DriveRefAccess(DriveRef& ref, int flag)
{
    switch (ref.kind) {
    case driveRefArray:
        return ref.array ? ArrayAccess(*ref.array, flag) : ClosingScope();
    case driveRefMirror:
        return ref.mirror ? MirrorAccess(*ref.mirror, flag) : ClosingScope();
    case driveRefLogical:
        // A logical drive's access is always entered with 1, whatever `flag` says.
        return ref.logical ? LogicalAccess(*ref.logical, 1) : ClosingScope();
    default:
        return {};
    }
}

bool FindNewDisksUnderAccess(CController& controller, const std::vector<DiskPlace>& places,
                             const DiskStillUsable& usable, std::vector<int>& disks)
{
    // The refresh is retried like any configuration read; if it fails, the controller's error is
    // shown before any disk is looked for.
    if (!ReadRetrying(controller, &CController::Refresh)) {
        ShowErrorCode(controller.error);
        return false;
    }
    if (!FindDisksAgain(controller, places, usable, disks)) {
        ShowChangeEnd(MessageText("M5077"), 1);
        return false;
    }
    return true;
}

int DriveRefNumber(const DriveRef& ref)
{
    if (ref.kind == driveRefArray && ref.array)
        return ref.array->arrayNumber;
    if (ref.kind == driveRefMirror && ref.mirror)
        return ref.mirror->mirrorNumber;
    if (ref.kind == driveRefLogical && ref.logical)
        return ref.logical->GetNumber();
    return -1;
}

int DriveRefHasOldFormatMembers(const DriveRef& ref)
{
    if (ref.kind == driveRefArray && ref.array)
        return ref.array->HasOldFormatMembers() ? 1 : 0;
    if (ref.kind == driveRefMirror && ref.mirror)
        return ref.mirror->HasOldFormatMembers() ? 1 : 0;
    if (ref.kind == driveRefLogical && ref.logical)
        return ref.logical->HasOldFormatMembers() ? 1 : 0;
    return 0;
}

uint32_t ArrayComponentCapacity(const CArrayDrive& array)
{
    // The data-carrying components, private hot fix drives left out.
    int count = 0;
    const CController* owner = array.controller;
    for (int i = 0; i < array.components.count; ++i) {
        const int k = array.components[i];
        // A component index outside the owner's list, or an array with no owner, counts as a data
        // component.
        if (owner == nullptr || k < 0 || k >= owner->logDrives.count || !owner->logDrives[k].isPrivateHotFix)
            ++count;
    }
    // RAID 5 leaves out one more component: with four components, one of them a private hot fix, a
    // capacity of 3000000 splits over 2, giving 1500000.
    if (array.Type() == RAID_TYPE_5)
        --count;
    return count > 0 ? array.Capacity() / static_cast<uint32_t>(count) : 0;
}

uint32_t MirrorComponentCapacity(const CController& controller, const CMirrorDrive& mirror)
{
    // No first component, or one outside the logical drive list, gives 0.
    if (mirror.components.count == 0 || mirror.components[0] < 0 ||
        mirror.components[0] >= controller.logDrives.count)
        return 0;
    return LogicalCapacity(controller.logDrives[mirror.components[0]]);
}

uint32_t DriveCapacity(const CController& controller, const DriveRef& ref)
{
    if (ref.kind == driveRefArray && ref.array)
        return ArrayComponentCapacity(*ref.array);
    if (ref.kind == driveRefMirror && ref.mirror)
        return MirrorComponentCapacity(controller, *ref.mirror);
    if (ref.kind == driveRefLogical && ref.logical)
        return LogicalCapacity(*ref.logical);
    return 0;
}

int SelectReplacementDrive(CController& controller, const DriveRef& ref, DriveCandidate* chosen, int flags)
{
    const uint32_t capacity = DriveCapacity(controller, ref);
    // Format 1 when the target has old-format members, else 2; candidate disks must pass the
    // capacity rule of that format.
    const int format = DriveRefHasOldFormatMembers(ref) ? 1 : 2;
    const std::vector<DriveCandidate> candidates = CollectCandidates(controller, ref, capacity, format, flags);
    // An empty candidate list shows M5006, and the list box is never opened.
    if (candidates.empty()) {
        ShowMessage(MessageText("M5006"), 0, 1);
        return 0;
    }
    CListBox list(&candidateList, static_cast<int>(candidates.size()), 1);
    if (!list.IsOk() || !list.Open(MessageText("M1019"))) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 0;
    }
    for (size_t k = 0; k < candidates.size(); ++k)
        SetCandidateLine(list, static_cast<int>(k), controller, candidates[k]);
    // Run starts on the first line; -3 shows M4000 and, like any cancel or out-of-range line,
    // leaves *chosen untouched.
    const int line = list.Run(0);
    if (line == -3)
        ShowMessage(MessageText("M4000"), 0, 1);
    if (line < 0 || line >= static_cast<int>(candidates.size()))
        return 0;
    *chosen = candidates[static_cast<size_t>(line)];
    return 1;
}

int AddDriveToArray(CController& controller, DriveRef& ref, int flags, CLogDrive* replace, int ask,
                    const HotPlugStep& hotPlug, ClosingScope* change)
{
    DriveCandidate chosen;
    if (!SelectReplacementDrive(controller, ref, &chosen, flags))
        return -1;
    // The hot plug line is confirmed with M3039 and any other line with M3008; answering No adds
    // nothing.
    if (ask && !AskYesNo(MessageText(chosen.kind == candidateHotPlug ? "M3039" : "M3008"), 0))
        return -1;
    // The change that adds the drive begins once the drive is chosen and
    // asked for: no other program waits on either.
    if (change != nullptr && !(*change = DiskChangeScope(controller)))
        return -1;
    if (chosen.kind == candidateFreeLogical)
        return controller.FindLogicalDrive(chosen.logical->GetNumber());
    if (chosen.kind == candidateNewDisk) {
        // The number, listed view and disk place are saved from the lists before the access, so
        // that the read under the access can be checked against them.
        const int format = DriveRefHasOldFormatMembers(ref) ? 1 : 2;
        const int refNumber = DriveRefNumber(ref);
        const ListedDrive listed = ListedRef(controller, ref);
        const DiskPlace place = PlaceOf(*chosen.disk);
        // Arrays and RAID-1 drives enter the access with flag 0; a refusal returns -1 before any
        // read.
        ClosingScope access = DriveRefAccess(ref, 0);
        if (!access)
            return -1;
        // The drive it is for, the disk and the new drive's number come from
        // a read made under the access: another program may have changed any
        // of them since the lists.
        int result = -1;
        int unread = -1;  // a drive made whose commit or first read failed
        std::vector<int> found;
        // found.front() is the re-read disk at the saved place, the only place asked for.
        if (FindNewDisksUnderAccess(controller, {place}, OfferedDisk, found)) {
            int number = -1;
            // A target whose listed view has changed since the lists means another program's
            // change: M5077 is shown and nothing is made.
            if (ListedRefNumbered(controller, ref.kind, refNumber) != listed)
                ShowChangeEnd(MessageText("M5077"), 1);
            else if (InitializeNewLogicalDrive(controller, controller.physDrives[found.front()], &number, 1, 0,
                                               format))
                result = controller.FindLogicalDrive(number);
            else
                unread = number;
        }
        {
            // The access is given back while the wait box shows; the box closes when its scope
            // ends.
            const ClosingScope wait = WaitBoxScope();
            access.release();
        }
        // A drive that was made but whose commit or first read failed is deleted only after the
        // access is released.
        if (unread >= 0)
            DeleteLogicalDriveNumbered(controller, unread);
        // The lists are new: the reference's object has moved.
        FindRefByNumber(controller, ref, refNumber);
        return result;
    }
    // The hot plug reads the configuration again: the reference is found
    // again in the new lists.
    const int refNumber = DriveRefNumber(ref);
    int result = -1;
    // Without a drive to replace, a new disk is plugged in and made a logical drive, with channel
    // and target -1 so that the procedure asks; with a drive to replace, a successful hot replace
    // gives -2.
    if (replace == nullptr) {
        int number = -1;
        if (hotPlug.plugDisk(controller, 1, &number, -1, -1) && number >= 0)
            result = controller.FindLogicalDrive(number);
    } else if (hotPlug.replaceDisk(controller, *replace)) {
        result = -2;
    }
    FindRefByNumber(controller, ref, refNumber);
    return result;
}

int InitializeNewLogicalDrive(CController& controller, CPhysDrive& disk, int* number, int reread, int freePosition,
                              int diskFormat)
{
    // *number stays -1 for every failure before creation, so the caller then has nothing to
    // remove.
    if (number)
        *number = -1;
    // On newer firmware, an initialised disk of another format is deinitialised and then refreshed
    // before the initialised byte is checked below.
    if (controller.FirmwareVersion() > oldFormatFirmware && disk.GetInfo()[DEVINFO_INITIALISED] != 0 &&
        disk.GetInfo()[DEVINFO_FORMAT] != diskFormat) {
        disk.Deinitialize();
        disk.Refresh();
    }
    if (disk.GetInfo()[DEVINFO_INITIALISED] == 0) {
        DiskParameters p = NewDiskParameters(controller, disk, diskFormat);
        ShowWaitBox(MessageText("M2000"), 0);
        const int ok = disk.Initialize(&p);
        CloseWaitBox();
        if (!ok) {
            ShowErrorCode(disk.error);
            return 0;
        }
    }
    if (freePosition < 0 || freePosition >= controller.freeDrives.count) {
        // No drive number left for a new logical drive.
        ShowErrorCode(MODERR_NO_SPACE);
        return 0;
    }
    // A copy: the creation may re-read the list the entry lives in.
    CFreeDrive entry = controller.freeDrives[freePosition];
    controller.AddFlags(1);
    // The free entry takes the disk by its device index, looked up by channel, target and LUN.
    const int diskIndex = controller.FindPhysDrive(disk.GetChannel(), disk.GetTargetId(), disk.GetLun());
    entry.AddDisk(diskIndex);
    ShowWaitBox(MessageText("M2000"), 0);
    const int made = entry.CreateLogicalDrive(DRIVE_TYPE_SINGLE);
    // Once made, the drive is the caller's to remove again when a later step
    // fails (its commit, the read of its information).
    if (made && number)
        *number = entry.driveNumber;
    // Commit runs only after a successful creation; either failure shows the entry's error.
    const int committed = made && entry.Commit(0);
    CloseWaitBox();
    if (!committed) {
        ShowErrorCode(entry.error);
        return 0;
    }
    // The new drive is appended at the end of the logical drive list; a failed resize shows M4005,
    // with the drive already committed.
    const int at = controller.logDrives.count;
    if (!controller.logDrives.SetSize(at + 1)) {
        ShowMessage(MessageText("M4005"), 1, 1);
        return 0;
    }
    controller.logDrives[at] = CLogDrive(entry.controllerNumber, entry.driveNumber, 0, 0, 0, &controller, reread);
    // With `reread`, a constructed drive that reports an error returns 0 while *number still names
    // it.
    if (reread && controller.logDrives[at].error != 0) {
        ShowErrorCode(controller.logDrives[at].error);
        return 0;
    }
    return 1;
}
