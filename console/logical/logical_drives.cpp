/*
 * Lists the controller's logical drives and carries out what is done to them.
 * ConfigureLogicalDrives draws the list, adds a line for creating a drive when free drives exist,
 * and sends keys to a reread, a load of all drives, identify, the disk view, the per-drive menu or
 * the create path. LogicalDriveMenu sets its items by the drive's state and the firmware level,
 * then renames, removes or unloads the drive under a controller access, or adds a RAID-1
 * component. Creation picks free disks, initialises those that need it, finds them again under the
 * access and builds the drive from a copy of the first free drive entry. Operations re-read the
 * controller's lists, so drives and entries are copied, or their indices saved, before them.
 */
#include "logical_drives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "change_holds.h"
#include "configuration_read.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_list.h"
#include "dialog_menu.h"
#include "disk_lines.h"
#include "drive_choice.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "input_box.h"
#include "key_codes.h"
#include "listed_drive.h"
#include "listed_drive_change.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drives.h"
#include "partition_test.h"
#include "record_values.h"
#include "str_printf.h"

namespace {

// The number after each label is what Run returns for it; LogicalDriveMenu's switch dispatches on
// these numbers and SetMenuItems toggles items by them, and entries numbered -1 have no case.
MenuDef driveMenu = {30, 11, 0, " Log. Drive ", nullptr,
                     {{"&Change Drive Name", 0},
                      {"&Remove Drive", 1},
                      {"\xC4", -1},
                      {"&Add RAID 1 Component", 3},
                      {"\xC4", -1},
                      {"&Unload Drive", 2},
                      {nullptr, 0}}};
// PickValue stores the chosen entry's number as the drive type.
MenuDef logicalTypeMenu = {20, 10, 0, " Choose Type ", nullptr, {{" &Chaining ", 32}, {" RAID &0   ", 16}, {nullptr, 0}}};
// Up to 7 characters, which ChangeName's 8-byte buffer holds together with its terminator.
InputDef logicalNameInput = {20, 12, 0, "Name: ", 7};

// F2 and F4 show the drive's disks, F3 loads all drives, F10 reads the configuration again and F5
// identifies a drive.
const int screenKeys[] = {tui::keyF(2), tui::keyF(4), tui::keyF(3), tui::keyF(10), tui::keyF(5), -1};

bool IsMissing(const CLogDrive& d)
{
    // Only the low two bits of kind tell a missing drive.
    return (d.kind & 3) == LDKIND_MISSING;
}

// The number of the controller's first host drive, -1 without one.
int FirstHostDriveNumber(const CController& controller)
{
    return controller.hostDrives.count > 0 ? controller.hostDrives[0].hostDriveNumber : -1;
}

// The controller's host drive at list index h, nullptr for none.
const CHostDrive* HostDriveAt(const CController& controller, int h)
{
    return h >= 0 && h < controller.hostDrives.count ? &controller.hostDrives[h] : nullptr;
}

// The drive's first host drive, nullptr when it carries none.
const CHostDrive* FirstHostDrive(const CController& controller, const CLogDrive& drive)
{
    return drive.hostDrives.count > 0 ? HostDriveAt(controller, drive.hostDrives[0]) : nullptr;
}

// Whether more than one controller accesses the drive's first host drive
// (the shared flag of its cluster record).
int AccessedByOtherControllers(const CController& controller, const CLogDrive& drive)
{
    const CHostDrive* host = FirstHostDrive(controller, drive);
    // A drive without a host drive counts as not shared.
    return host != nullptr && host->GetCluster()->shared != 0 ? 1 : 0;
}

// Unloads each of the drive's host drives in order and re-reads the
// controller. The operating system hears of the change only when every
// unload succeeded; otherwise the first failure is shown.
void UnloadDrive(CController& controller, const CLogDrive& drive)
{
    // The refresh rebuilds every list, this drive's included: take the host drives first.
    std::vector<int> hosts;
    for (int i = 0; i < drive.hostDrives.count; ++i)
        hosts.push_back(drive.hostDrives[i]);
    ShowWaitBox(MessageText("M2000"), 0);
    uint32_t failure = 0;
    // Indices outside the current list are skipped, and every unload is tried even after one
    // fails; only the first failure's code is kept.
    for (const int h : hosts) {
        if (h < 0 || h >= controller.hostDrives.count)
            continue;
        CHostDrive& host = controller.hostDrives[h];
        if (!host.Unload(0) && failure == 0)
            failure = host.error;
    }
    // The refresh runs whatever the unloads did, and its own failure is shown after the unload
    // error.
    const int refreshed = controller.Refresh();
    CloseWaitBox();
    if (failure == 0)
        controller.NotifyOsDriveChange(-1, 0);
    else
        ShowErrorCode(failure);
    if (!refreshed)
        ShowErrorCode(controller.error);
}

// Adds a RAID-1 component to the drive (a copy: adding re-reads the lists
// the drive lives in).
void AddRaid1ComponentOfDrive(CController& controller, CLogDrive& drive)
{
    CLogDrive copy = drive;
    AddRaid1Component(controller, copy, 0);
}

// Firmware up to 0x1EFFFF loads all drives only after every host drive of
// every array drive was unloaded; their results do not stop the load.
void UnloadArrayHostDrives(CController& controller)
{
    // Indices outside the host drive list are skipped; the caller decides by firmware version
    // whether this runs.
    for (int a = 0; a < controller.arrayDrives.count; ++a) {
        const CArrayDrive& array = controller.arrayDrives[a];
        for (int k = 0; k < array.hostDrives.count; ++k) {
            const int h = array.hostDrives[k];
            if (h >= 0 && h < controller.hostDrives.count)
                (void)controller.hostDrives[h].Unload(0);
        }
    }
}

// A disk whose private host drive another controller has mounted.
bool MountedByOtherController(const CController& controller, const CPhysDrive& d)
{
    // Callers must read the ownership first; NewDriveCandidates does so just before calling this.
    return OwnedByOtherController(controller, d) && d.GetOwnership()[OWNERSHIP_FLAGS] != 0;
}

void ChangeName(CLogDrive& drive)
{
    // Holds the 7 characters the input allows plus the terminator.
    char text[8] = {};
    if (!AskDriveName(logicalNameInput, DriveName(drive), text))
        return;
    // The name is part of the configuration: written under the access, to
    // the drive still as listed.
    ChangeListedDrive(*drive.controller, drive, [&text](CLogDrive& d) { return d.SetName(text); });
}

// Remove Drive under the configuration access `access` that the menu took.
void RemoveDrive(CController& controller, CLogDrive& drive, ClosingScope& access)
{
    // From firmware level 30, a drive whose first host drive is shared is refused before any
    // question is asked.
    if (controller.FirmwareLevel() >= 30 && AccessedByOtherControllers(controller, drive)) {
        ShowChangeEnd(MessageText("M5066"), 1);
        return;
    }
    const int number = drive.GetNumber();
    const ListedDrive listed = ListedLogical(drive);
    bool asked = false;
    // Used partitions: non-administrators are refused, and administrators must confirm M3072.
    if (DriveHasUsedPartitions(controller, number)) {
        if (!Options().administrator) {
            ShowChangeEnd(MessageText("M4042"), 1);
            return;
        }
        if (!AskYesNo(MessageText("M3072"), 1))
            return;
        asked = true;
    }
    // Removing the first host drive also asks M3073, so a drive that is both used and first is
    // asked twice.
    if (number == FirstHostDriveNumber(controller)) {
        if (!AskYesNo(MessageText("M3073"), 1))
            return;
        asked = true;
    }
    // Only a drive that got no special question gets the plain confirmation M3007.
    if (!asked && !AskYesNo(MessageText("M3007"), 1))
        return;
    ShowWaitBox(MessageText("M2000"), 0);
    // Under the menu's access the drive is read again; if it no longer matches what was listed,
    // nothing is removed.
    if (!StillAsListed(controller, listed, [number](CController& c) { return ListedLogicalNumbered(c, number); },
                       access)) {
        CloseWaitBox();
        return;
    }
    // A copy of the drive read anew: Remove re-reads the lists it lives in.
    CLogDrive copy = controller.logDrives[controller.FindLogicalDrive(number)];
    const int ok = copy.Remove(1);
    CloseWaitBox();
    if (ok)
        controller.NotifyOsDriveChange(-1, 0);
    else
        ShowErrorCode(copy.error);
    // The flag is set after every removal attempt, failed ones included, but not when the user
    // backs out.
    controller.AddFlags(1);
}

// The menu's rules, in their order.
void SetMenuItems(CController& controller, CTagMenu& menu, CLogDrive& drive)
{
    // Order matters: later rules can enable an item an earlier rule disabled, so the administrator
    // rule at the end always leaves Unload enabled.
    const uint8_t* info = drive.GetInfo();
    if (!info[LDINFO_REMOVABLE])
        menu.DisableItem(2);
    if (info[LDINFO_WRITE_PROTECTED]) {
        menu.DisableItem(0);
        menu.DisableItem(1);
    } else if (drive.IsPoolHotFix() || drive.arrayIndex >= 0 || drive.mirrorIndex >= 0) {
        // Pool hot fix, array and mirror members can be neither removed nor unloaded.
        menu.DisableItem(1);
        menu.DisableItem(2);
    }
    if (drive.isPrivateHotFix || drive.IsPoolHotFix())
        menu.DisableItem(3);
    // From firmware level 30 the cluster type of the first host drive of the
    // drive's array drive (or else of the drive itself) rules items 3 and 2.
    if (controller.FirmwareLevel() >= 30) {
        const CHostDrive* ruling = FirstHostDrive(controller, drive);
        // A drive in an array is ruled by the array's first host drive; an array without host
        // drives leaves no ruling drive, so neither cluster rule applies.
        if (drive.arrayIndex >= 0 && drive.arrayIndex < controller.arrayDrives.count) {
            const CArrayDrive& array = controller.arrayDrives[drive.arrayIndex];
            ruling = array.hostDrives.count > 0 ? HostDriveAt(controller, array.hostDrives[0]) : nullptr;
        }
        if (ruling != nullptr && ruling->GetCluster()->type == 1)
            menu.DisableItem(3);
        // Cluster type 2 with an owner enables Unload even where earlier rules disabled it.
        if (ruling != nullptr && ruling->GetCluster()->type == 2 && ruling->GetCluster()->owner != 0)
            menu.EnableItem(2);
    }
    if (drive.mirrorIndex >= 0 && drive.mirrorIndex < controller.mirrorDrives.count) {
        CMirrorDrive& mirror = controller.mirrorDrives[drive.mirrorIndex];
        // Refreshed so the building count is current; a mirror that is still building takes no
        // further component.
        mirror.Refresh();
        if (mirror.buildingCount > 0)
            menu.DisableItem(3);
    }
    if (Options().administrator)
        menu.EnableItem(2);
}

}  // namespace

// Returns 0 while the user can still change the disk choice: a question declined, a disk that
// failed to initialise, a refused access or a size left unset. It returns 1 once the access was
// taken, whether or not a drive was made, and CreateNewLogicalDrive stops on 1.
int CreateLogicalDrive(CController& controller, const std::vector<int>& disks)
{
    if (disks.empty())
        return 0;
    int type = DRIVE_TYPE_SINGLE;
    // One disk always makes a single drive; several default to chaining, and the type menu is
    // offered only when the controller has both values.
    if (disks.size() > 1) {
        type = DRIVE_TYPE_CHAIN;
        if (controller.info.chainingValue != 0 && controller.info.raid0Value != 0)
            PickValue(&logicalTypeMenu, &type);
    }
    for (const int i : disks) {
        CPhysDrive& d = controller.physDrives[i];
        // Only disks not yet initialised are initialised, one at a time under their own wait box;
        // the first failure stops the creation.
        if (d.GetInfo()[DEVINFO_INITIALISED])
            continue;
        DiskParameters p = NewDiskParameters(controller, d, 2);
        ShowWaitBox(MessageText("M2000"), 0);
        const int ok = d.Initialize(&p);
        CloseWaitBox();
        // A read-only refusal gets its own message; other failures name the disk by device,
        // channel and position in M5071.
        if (!ok && IsReadOnlyRefusal(d.error)) {
            ShowRefusal(d.error, "M5071");
            return 0;
        }
        if (!ok) {
            tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M5071"), DeviceName(d),
                           controller.channels[d.GetChannel()].name, d.GetPosition());
            ShowMessage(SharedText(), 1, 1);
            return 0;
        }
    }
    char question[256];
    tui::strPrintf(question, MessageText("M3006"),
                   type == DRIVE_TYPE_SINGLE ? "SINGLE" : type == DRIVE_TYPE_CHAIN ? "CHAINING" : "STRIPING");
    if (!AskYesNo(question, 1))
        return 0;
    // Places are taken before the access so the disks can be found again by place in the read made
    // under it.
    const std::vector<DiskPlace> places = PlacesOf(controller, disks);
    ClosingScope access = ControllerAccess(controller, -1);
    if (!access) {
        ShowRefusal(controller.error, "M5042");
        return 0;
    }
    // The disks and the new drive's number come from a read made under the
    // access: another program may have taken either since the list.
    std::vector<int> found;
    // If the disks are gone or no free entry is left, the function ends with 1, so the caller does
    // not offer the choice again.
    if (!FindNewDisksUnderAccess(
            controller, places, [](CController& c, CPhysDrive& d) { return IsFreeDisk(c, d); }, found))
        return 1;
    if (controller.freeDrives.count == 0)
        return 1;
    CFreeDrive entry = controller.freeDrives[0];  // creating re-reads the free list
    for (const int i : found)
        entry.AddDisk(i);
    // The flag is set before the create is tried, whether or not it succeeds.
    controller.AddFlags(1);
    // Firmware level 18 or below creates in one call; later firmware creates, asks the size and
    // commits.
    if (controller.FirmwareLevel() <= 18) {
        ShowWaitBox(MessageText("M2000"), 0);
        const int ok = entry.Create(static_cast<uint16_t>(type), 1);
        CloseWaitBox();
        if (!ok)
            ShowErrorCode(entry.error);
    } else {
        ShowWaitBox(MessageText("M2000"), 0);
        int ok = entry.CreateLogicalDrive(static_cast<uint16_t>(type));
        CloseWaitBox();
        if (!ok) {
            ShowErrorCode(entry.error);
        } else {
            uint32_t capacity = 0;
            if (!entry.GetCapacity(&capacity))
                ShowErrorCode(entry.error);
            // capacity >> 11 divides by 2048, and the size is asked in those units; e.g. 4194304
            // gives 2048, and a chosen 1000 is stored back as 1000 << 11 = 2048000. A failed
            // GetCapacity leaves 0.
            const long largest = static_cast<long>(capacity >> 11);
            const long size = AskDriveSize(controller, largest, largest);
            if (size < 0) {
                ShowMessage(MessageText("M4000"), 0, 1);
                return 0;
            }
            // Keeping the largest size writes nothing; a failed set is shown and the commit still
            // runs.
            if (size != largest && !entry.SetUsedCapacity(static_cast<uint32_t>(size) << 11))
                ShowErrorCode(entry.error);
            ShowWaitBox(MessageText("M2000"), 0);
            ok = entry.Commit(1);
            CloseWaitBox();
            if (!ok)
                ShowErrorCode(entry.error);
        }
    }
    return 1;
}

namespace {

// The disks " Select Physical Drive " offers for a new logical drive.
std::vector<int> NewDriveCandidates(CController& controller)
{
    std::vector<int> candidates;
    for (int i = 0; i < controller.physDrives.count; ++i) {
        CPhysDrive& d = controller.physDrives[i];
        if (!IsFreeDisk(controller, d))
            continue;
        // ReadOwnership runs first, so MountedByOtherController checks freshly read ownership; a
        // failed read keeps the disk as a candidate.
        if (controller.FirmwareLevel() >= 30 && d.ReadOwnership() && MountedByOtherController(controller, d))
            continue;
        candidates.push_back(i);
    }
    return candidates;
}

}  // namespace

int CreateNewLogicalDrive(CController& controller)
{
    std::vector<int> candidates = NewDriveCandidates(controller);
    if (candidates.empty()) {
        ShowMessage(MessageText("M5003"), 0, 1);
        return 1;
    }
    std::vector<int> chosen;
    int line = 0;
    // The loop ends when the user leaves the choice; every path returns 1.
    while (ChooseDisks(controller, candidates, chosen, line)) {
        std::vector<int> ordered;
        // The creation gets disks in list order, not pick order: candidates {2, 5, 7} with picks
        // {7, 2} give {2, 7}.
        for (const int i : candidates)
            if (std::find(chosen.begin(), chosen.end(), i) != chosen.end())
                ordered.push_back(i);
        if (CreateLogicalDrive(controller, ordered)) {
            // A 1 from CreateLogicalDrive ends the screen and tells the operating system of a
            // drive change.
            controller.NotifyOsDriveChange(-1, 0);
            return 1;
        }
        // A try that read the configuration again under its access leaves
        // new lists: the choice goes on over them.
        candidates = NewDriveCandidates(controller);
        if (candidates.empty()) {
            ShowMessage(MessageText("M5003"), 0, 1);
            return 1;
        }
        // Picks that are no longer candidates are dropped, so the next choice starts from what is
        // still free.
        std::erase_if(chosen,
                      [&](int i) { return std::find(candidates.begin(), candidates.end(), i) == candidates.end(); });
    }
    return 1;
}

int LogicalDriveMenu(CController& controller, CLogDrive& drive)
{
    CTagMenu menu(&driveMenu, 1);
    if (!menu.IsOk() || !menu.Open()) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 1;
    }
    SetMenuItems(controller, menu, drive);
    const int chosen = menu.Run(0);
    // -3 is reported and then falls through to the default case.
    if (chosen == -3)
        ShowMessage(MessageText("M4000"), 0, 1);
    switch (chosen) {
    case 0:
        ChangeName(drive);
        break;
    case 1:
    case 2: {
        // Remove and Unload both run under one configuration access, which is released when this
        // block ends.
        ClosingScope access = ControllerAccess(controller, -1);
        if (!access) {
            ShowRefusal(controller.error, "M5042");
            break;
        }
        if (chosen == 1)
            RemoveDrive(controller, drive, access);
        else
            UnloadDrive(controller, drive);
        break;
    }
    case 3:
        AddRaid1ComponentOfDrive(controller, drive);
        break;
    default:
        break;
    }
    return 1;
}

// Fills chosen with the picked drive indices in list order, and masterPosition with the master's
// place among them (-1 without one). Returns 1 when Enter ended the choice, and 0 on leaving or
// with fewer than two candidates. The unnamed int is not used.
int SelectLogicalDrives(CController& controller, int, uint32_t minimum, std::vector<int>& chosen,
                        int* masterPosition)
{
    std::vector<int> candidates;
    for (int i = 0; i < controller.logDrives.count; ++i) {
        const CLogDrive& d = controller.logDrives[i];
        // Candidates are not pool hot fixes or array members, have no shared number, are usable
        // and have at least minimum capacity.
        if (!d.IsPoolHotFix() && d.arrayIndex < 0 && (d.GetNumber() & sharedBit) == 0 &&
            d.GetInfo()[LDINFO_USABLE] != 0 && wire::get32(d.GetInfo(), LDINFO_CAPACITY) >= minimum)
            candidates.push_back(i);
    }
    if (candidates.size() < 2) {
        ShowMessage(MessageText("M5006"), 0, 1);
        return 0;
    }
    // With firmware above 0x20FFFF, unless the controller parameter is set with flag bit 0, all
    // picked drives must agree on whether they have old-format members.
    const bool formatRule = controller.FirmwareVersion() > 0x20FFFF &&
                            !(controller.controllerParam.value != 0 && (controller.controllerParam.flags & 1));
    std::vector<int> picked;
    int master = -1;
    int line = 0;
    const int keys[] = {' ', tui::keyF(2), tui::keyF(4), -1};
    CListBox list(DriveListDef(), static_cast<int>(candidates.size()), 1);
    if (!list.IsOk() || !list.Open(MessageText("M1016"), MessageText("M1017"))) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 0;
    }
    for (;;) {
        for (size_t k = 0; k < candidates.size(); ++k) {
            const int i = candidates[k];
            const bool in = std::find(picked.begin(), picked.end(), i) != picked.end();
            // 'M' marks the master and '*' any other pick.
            SetLogicalDriveLine(list, static_cast<int>(k), controller, controller.logDrives[i],
                                i == master ? 'M' : in ? '*' : ' ');
        }
        int key = 0;
        const int result = list.Run(line, keys, &key);
        if (result < 0) {
            if (result == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        line = result;
        const int i = candidates[static_cast<size_t>(result)];
        const auto at = std::find(picked.begin(), picked.end(), i);
        // Key 0 is Enter, and the picks are returned in candidate order; e.g. candidates {1, 3, 4}
        // with picks {4, 1} and master 4 give chosen {1, 4} and masterPosition 1.
        if (key == 0) {
            chosen.clear();
            *masterPosition = -1;
            for (const int c : candidates)
                if (std::find(picked.begin(), picked.end(), c) != picked.end()) {
                    if (c == master)
                        *masterPosition = static_cast<int>(chosen.size());
                    chosen.push_back(c);
                }
            return 1;
        }
        // F2 or F4 makes the line's drive master, but only if it is picked.
        if (key != ' ') {
            if (at != picked.end())
                master = i;
            continue;
        }
        // Space on a picked drive unpicks it, and unpicking the master leaves no master.
        if (at != picked.end()) {
            picked.erase(at);
            if (master == i)
                master = -1;
            continue;
        }
        CLogDrive& d = controller.logDrives[i];
        if (formatRule) {
            const bool old = d.HasOldFormatMembers();
            // A drive whose old-format state differs from any picked drive is refused with M4058.
            if (std::any_of(picked.begin(), picked.end(),
                            [&](int p) { return controller.logDrives[p].HasOldFormatMembers() != old; })) {
                ShowMessage(MessageText("M4058"), 1, 1);
                continue;
            }
        }
        if (d.GetNumber() == FirstHostDriveNumber(controller) && !AskYesNo(MessageText("M3070"), 1))
            continue;
        if (DriveHasUsedPartitions(controller, d.GetNumber()) && !AskYesNo(MessageText("M3069"), 1))
            continue;
        picked.push_back(i);
        // The first drive picked becomes master until another one is marked.
        if (master < 0)
            master = i;
    }
}

int ConfigureLogicalDrives(CController& controller)
{
    // A failed read is shown, and the list still opens with what the model knows.
    ReadConfigurationShowingFailure(controller);
    int line = 0;
    for (;;) {
        const int count = controller.logDrives.count;
        // The create line sits at index count and exists only when there are free drives.
        const bool createLine = controller.freeDrives.count > 0;
        const int lines = count + (createLine ? 1 : 0);
        // After a failed read the model may know no drive at all: one empty
        // line then keeps the list whole, title and hint included.
        CListBox list(DriveListDef(), std::max(1, lines), 1);
        if (!list.IsOk() || !list.Open(MessageText("M1013"), MessageText("M1055"))) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        for (int i = 0; i < count; ++i)
            SetLogicalDriveLine(list, i, controller, controller.logDrives[i], ' ');
        if (createLine)
            list.SetLineText(count, MessageText("M1009"));
        // The last line is kept unless the list got shorter.
        if (line >= lines)
            line = 0;
        int key = 0;
        const int result = list.Run(line, screenKeys, &key);
        if (result < 0) {
            if (result == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        line = result;
        // The pointer into logDrives is used only in this pass, before the list is rebuilt.
        CLogDrive* drive = result < count ? &controller.logDrives[result] : nullptr;
        if (key == tui::keyF(10)) {
            ReadConfigurationShowingFailure(controller);
        } else if (key == tui::keyF(3)) {
            // Loading all drives is refused for clustered multi-node controllers from firmware
            // level 30.
            if (controller.FirmwareLevel() >= 30 && controller.IsClusterEnabled() && controller.IsMultiNode()) {
                ShowMessage(MessageText("M5074"), 0, 1);
                continue;
            }
            ShowWaitBox(MessageText("M2000"), 0);
            // Unload results are ignored, and the load runs anyway.
            if (controller.FirmwareVersion() <= 0x1EFFFF)
                UnloadArrayHostDrives(controller);
            const int ok = controller.LoadAll(1);
            CloseWaitBox();
            if (!ok)
                ShowErrorCode(controller.error);
        } else if (drive != nullptr && IsMissing(*drive)) {
            // A missing drive can be neither opened, identified nor shown.
        } else if (drive != nullptr && key == tui::keyF(5)) {
            drive->Identify();
        } else if (drive != nullptr && (key == tui::keyF(2) || key == tui::keyF(4))) {
            ShowLogicalDriveDisks(controller, *drive);
        } else if (drive != nullptr && key == 0) {
            LogicalDriveMenu(controller, *drive);
        } else if (drive == nullptr && key == 0 && createLine) {
            // On multi-node controllers from firmware level 30, creation is refused and the screen
            // is left.
            if (controller.FirmwareLevel() >= 30 && controller.IsMultiNode()) {
                ShowMessage(MessageText("M5059"), 0, 1);
                return 1;
            }
            CreateNewLogicalDrive(controller);
        }
    }
}
