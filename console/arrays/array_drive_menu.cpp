// The " Array Drive " menu of an array drive or a stand-alone RAID-1 drive:
// its items by state, type and firmware, and the actions that are not lists
// of their own (name, removal, pool access, parity recalculation, progress).
#include "array_drives.h"

#include <cstring>
#include <string>

#include "array_drive.h"
#include "array_drive_parts.h"
#include "array_expansion.h"
#include "console_state.h"
#include "controller.h"
#include "controller_screens.h"
#include "dialog_menu.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "host_drive.h"
#include "input_box.h"
#include "key_codes.h"
#include "listed_drive.h"
#include "listed_drive_change.h"
#include "log_drive.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"
#include "mirror_drives.h"
#include "partition_test.h"
#include "visible_text.h"

namespace {

// These ids match the id column of arrayMenu, where separators carry -1. itemRecalculate exists
// only in recalculateMenu.
enum Item {
    itemName = 0,
    itemExpand = 1,
    itemAddRaid1 = 2,
    itemReplace = 3,
    itemRemoveRaid1 = 4,
    itemRemove = 5,
    itemAddHotFix = 6,
    itemRemoveHotFix = 7,
    itemPoolAccess = 8,
    itemVerify = 9,
    itemRecalculate = 10,
    itemProgress = 11,
    itemPeriodic = 12,
};

MenuDef arrayMenu = {30, 8, 0, " Array Drive ", nullptr,
                     {{"&Change Drive Name", 0},
                      {"E&xpand Array Drive", 1},
                      {"&Add RAID 1 Component", 2},
                      {"R&eplace Array Component", 3},
                      {"Re&move RAID 1 Component", 4},
                      {"&Remove Array Drive", 5},
                      {"\xC4", -1},
                      {"A&dd Hot Fix Drive", 6},
                      {"Rem&ove Hot Fix Drive", 7},
                      {"&Hot Fix Pool Access", 8},
                      {"\xC4", -1},
                      {"Par&ity Verify", 9},
                      {"Periodic Parity &Verify", 12},
                      {"\xC4", -1},
                      {"&Build/Rebuild Progress", 11},
                      {nullptr, 0}}};
// Values 0 and 1 are the pool hot fix access setting, picked with PickValue against the current
// value.
MenuDef poolMenu = {30, 10, 0, nullptr, nullptr, {{"Disabled", 0}, {"Enabled", 1}, {nullptr, 0}}};
InputDef arrayNameInput = {20, 12, 0, "Name: ", 7};

// The " Array Drive " menu under RECALCULATE: "&Parity Recalculate" follows
// "Periodic Parity &Verify".
MenuDef WithRecalculate(const MenuDef& menu)
{
    MenuDef result = menu;
    int k = 0;
    // The menu must contain itemPeriodic; the scan has no other stop.
    while (result.items[k].id != itemPeriodic)
        ++k;
    // Items after the periodic one move down one slot, and the last slot (menuDefItems-1) is
    // overwritten. In arrayMenu the periodic item is at index 12, so indices 13 to 15, ending with
    // the terminator, move to 14 to 16, and the new item takes 13. The terminator survives only
    // when menuDefItems leaves room for it.
    for (int j = menuDefItems - 1; j > k + 1; --j)
        result.items[j] = result.items[j - 1];
    result.items[k + 1] = {"&Parity Recalculate", itemRecalculate};
    return result;
}

// This is built once during static initialization from arrayMenu as it stands then.
MenuDef recalculateMenu = WithRecalculate(arrayMenu);

// The rules for an array drive, in their order.
void SetArrayItems(CController& controller, CTagMenu& menu, const CArrayDrive& a)
{
    const bool recalculate = Options().recalculate != 0;
    const bool ready = a.State() == ARSTATE_READY;
    const bool expanding = (a.info[ARREC_FLAGS] & ARFLAG_EXPANDING) != 0;
    // The rules only ever disable items, so an item stays enabled only when no rule below hits it.
    if (!ready || expanding) {
        DisableAll(menu, {itemExpand, itemVerify});
        // The recalculate item is disabled only when the option is set, because only
        // recalculateMenu carries it.
        if (recalculate)
            menu.DisableItem(itemRecalculate);
    }
    // When the array is not READY and entry 317 is nonzero, or it is write protected, or at
    // firmware level 30 or more it is offline, component replacement and all hot fix items are
    // disabled.
    if (!ready && (a.info[317] != 0 || a.info[ARREC_WRITE_PROTECTED] != 0 ||
                   (controller.FirmwareLevel() >= 30 && a.info[ARREC_OFFLINE] != 0)))
        DisableAll(menu, {itemReplace, itemAddHotFix, itemRemoveHotFix, itemPoolAccess});
    if (a.State() == ARSTATE_BUILD || a.State() == ARSTATE_INVALID) {
        menu.DisableItem(itemReplace);
        if (a.Type() == RAID_TYPE_10)
            menu.DisableItem(itemAddRaid1);
    }
    if (a.Type() == RAID_TYPE_10) {
        DisableAll(menu, {itemExpand, itemReplace, itemVerify, itemPeriodic});
        if (recalculate)
            menu.DisableItem(itemRecalculate);
    }
    if (expanding)
        menu.DisableItem(itemReplace);
    // Expansion needs a firmware level above 18.
    if (controller.FirmwareLevel() <= 18)
        menu.DisableItem(itemExpand);
    if (a.Type() == RAID_TYPE_0) {
        DisableAll(menu, {itemReplace, itemAddHotFix, itemRemoveHotFix, itemPoolAccess, itemVerify, itemProgress,
                          itemPeriodic});
        if (recalculate)
            menu.DisableItem(itemRecalculate);
    }
    const CHostDrive* first = FirstArrayHostDrive(controller, a);
    // An array whose first host drive is a cluster drive cannot be expanded and cannot gain or
    // lose RAID 1 components.
    if (first != nullptr && first->IsClusterDrive())
        DisableAll(menu, {itemExpand, itemAddRaid1, itemRemoveRaid1});
}

void SetMirrorItems(CTagMenu& menu, const CMirrorDrive& m)
{
    // A RAID-1 drive never offers expansion, replacement or parity verification.
    DisableAll(menu, {itemExpand, itemReplace, itemVerify, itemPeriodic});
    if (Options().recalculate)
        menu.DisableItem(itemRecalculate);
    // A further component cannot be added while one is still building.
    if (m.buildingCount > 0)
        menu.DisableItem(itemAddRaid1);
}

void ChangeName(CController& controller, CArrayDrive* array, CMirrorDrive* mirror)
{
    CInputBox box(&arrayNameInput);
    if (!box.Open(nullptr, nullptr)) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return;
    }
    // The buffer takes at most 7 name characters plus a NUL; text[7] is forced to NUL and the
    // editor sees 8 bytes.
    char text[9] = {};
    if (array != nullptr)
        std::strncpy(text, DriveNameText(array->GetName()).c_str(), 7);
    else if (mirror->GetName(text))
        MaskControlBytes(text, sizeof text);
    text[7] = '\0';
    box.Edit(std::span<char>(text, 8));
    // Only ENTER keeps the edit; any other key leaves the name unchanged.
    if (box.LastKey() != tui::keyEnter)
        return;
    // An empty name or one starting with a space is rejected with M4050, which shows the entered
    // text.
    if (text[0] == '\0' || text[0] == ' ') {
        ShowFormatted("M4050", text, 1);
        return;
    }
    // The name is part of the configuration: written under the drive's
    // access, to the drive still as listed.
    if (array != nullptr)
        ChangeListedDrive(controller, *array, [&text](CArrayDrive& a) { return a.SetName(text); });
    else
        ChangeListedDrive(controller, *mirror, [&text](CMirrorDrive& m) { return m.SetName(text); });
}

// Whether the partition test finds used partitions on any host drive of the list.
bool AnyUsedPartitions(CController& controller, const CArray<int>& hostDrives)
{
    for (int i = 0; i < hostDrives.count; ++i) {
        const int h = hostDrives[i];
        // Out-of-range host indices are skipped, and the test stops at the first host drive with
        // used partitions.
        if (h >= 0 && h < controller.hostDrives.count &&
            DriveHasUsedPartitions(controller, controller.hostDrives[h].hostDriveNumber))
            return true;
    }
    return false;
}

// Remove Array Drive for an array or a RAID-1 drive; 1 when removed, and
// also when another program changed the drive since the list was read (the
// menu then ends and the list shows the drives read anew).
int RemoveDrive(CController& controller, CArrayDrive* array, CMirrorDrive* mirror)
{
    const CHostDrive* first = array != nullptr ? FirstArrayHostDrive(controller, *array)
                                               : FirstMirrorHostDrive(controller, *mirror);
    // A drive whose first host drive other controllers access is refused with M5066.
    if (AccessedByOtherControllers(controller, first)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return 0;
    }
    const int number = array != nullptr ? array->arrayNumber : mirror->mirrorNumber;
    const ListedDrive listed = array != nullptr ? ListedArray(*array) : ListedMirror(controller, *mirror);
    const bool admin = Options().administrator != 0;
    // When the drive itself has used partitions, a non-administrator is refused. An administrator
    // confirms M3072 and skips the ordinary M3007 question.
    if (DriveHasUsedPartitions(controller, number)) {
        if (!admin) {
            ShowMessage(MessageText("M4041"), 1, 1);
            return 0;
        }
        if (!AskYesNo(MessageText("M3072"), 1))
            return 0;
    } else {
        const CLogDrive* component =
            array != nullptr ? (array->components.count > 0 ? LogicalAt(controller, array->components[0]) : nullptr)
                             : MirrorMaster(controller, *mirror);
        const CArray<int>* hosts = nullptr;
        // The component's host drives are tested when it has more than one, else the array's when
        // it has more than one; a single host drive is not tested here.
        if (component != nullptr && component->hostDrives.count > 1)
            hosts = &component->hostDrives;
        else if (array != nullptr && array->hostDrives.count > 1)
            hosts = &array->hostDrives;
        if (hosts != nullptr && AnyUsedPartitions(controller, *hosts)) {
            if (!admin) {
                ShowMessage(MessageText("M4044"), 1, 1);
                return 0;
            }
            if (!AskYesNo(MessageText("M3078"), 1))
                return 0;
        }
        if (!AskYesNo(MessageText("M3007"), 1))
            return 0;
    }
    int ok = 0;
    bool refused = false;
    uint32_t error = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        if (array != nullptr) {
            CArrayDrive a = *array;  // the re-reads below rebuild the list it lives in
            if (ClosingScope access = ArrayAccess(a, 0)) {
                if (!StillAsListed(controller, listed,
                                   [number](CController& c) { return ListedArrayNumbered(c, number); }, access))
                    return 1;  // the list shows what the controller now has
                // The copy is replaced by the drive as just re-read under the access, so the
                // removal acts on current data.
                a = *ArrayByNumber(controller, number);
                // The enclosure slots are released before the drive itself is removed.
                a.ReleaseEnclosureSlots();
                ok = a.Remove(0, 0);
                error = a.error;
            } else {
                refused = true;
            }
        } else {
            CMirrorDrive m = *mirror;
            if (ClosingScope access = MirrorAccess(m, 1)) {
                if (!StillAsListed(controller, listed,
                                   [number](CController& c) { return ListedMirrorNumbered(c, number); }, access))
                    return 1;
                m = *MirrorByNumber(controller, number);
                m.ReleaseEnclosureSlots();
                ok = m.RemoveComponent(0, 0, -1);
                error = m.error;
            } else {
                refused = true;
            }
        }
        // The re-read and the OS notice happen only on success, still behind the wait box.
        if (ok) {
            controller.ReadConfiguration();
            controller.NotifyOsDriveChange(-1, 0);
        }
    }
    // A refused access shows nothing here, so only a failed removal shows its error code.
    if (!ok && !refused)
        ShowErrorCode(error);
    // The configuration is marked changed whether or not the removal succeeded.
    MarkChanged(controller);
    return ok;
}

// Hot Fix Pool Access of an array or a RAID-1 drive.
void PoolAccess(CController& controller, CArrayDrive* array, CMirrorDrive* mirror)
{
    // Sharing with other nodes only adds the M4053 notice; the dialog still continues.
    if (array != nullptr ? array->IsSharedWithOtherNodes() : mirror->IsSharedWithOtherNodes())
        ShowMessage(MessageText("M4053"), 0, 1);
    const int current = array != nullptr ? array->GetPoolHotFixAccess() : mirror->GetPoolHotFixAccess();
    int value = current;
    // A cancelled pick, or picking the current value, writes nothing.
    if (!PickValue(&poolMenu, &value) || value == current)
        return;
    const bool old = array != nullptr ? array->HasOldFormatMembers() : mirror->HasOldFormatMembers();
    // Enabling access is refused when the firmware version is above 0x20FFFF and the drive has old
    // format members. M4057 then names the drive's kind.
    if (value == 1 && controller.FirmwareVersion() > 0x20FFFF && old) {
        ShowFormatted("M4057", array != nullptr ? "Array" : "RAID-1", 1);
        return;
    }
    // The flag is part of the drive's configuration: written under its
    // access (the whole configuration for a drive with no host drive), to
    // the drive still as listed.
    if (array != nullptr)
        ChangeListedDrive(controller, *array, [value](CArrayDrive& a) { return a.SetPoolHotFixAccess(value); });
    else
        ChangeListedDrive(controller, *mirror, [value](CMirrorDrive& m) { return m.SetPoolHotFixAccess(value); });
}

// Parity Recalculate; 1 when done.
int Recalculate(CController& controller, CArrayDrive& array)
{
    if (!AskYesNo(MessageText("M3009"), 0))
        return 0;
    // The recalculation writes the array's record and starts: a change of
    // the array, under its access, to the array still as listed.
    CArrayDrive started;
    {
        const ClosingScope wait = WaitBoxScope();
        // The lambda copies the array as it stands right after the start, so the progress dialog
        // below follows that drive. If the change fails or is refused, the function returns 0.
        if (!ChangeListedDrive(controller, array, [&started](CArrayDrive& a) {
                ProgressRequest r;
                r.operation = PROGRESS_START;
                const int ok = a.RecalculateParity(&r);
                started = a;
                return ok;
            }))
            return 0;
    }
    // After a successful start, the function returns 1 whatever the progress dialog reports.
    started.Refresh();
    int kind = 0;
    ShowBuildProgress(started, &kind);
    return 1;
}

// Add RAID 1 Component of an array drive; 1 when done.
int AddRaid1ToArray(CController& controller, CArrayDrive& given)
{
    // The number is kept because the add step may re-read the lists that given lives in; the array
    // is looked up again by that number.
    const int number = given.arrayNumber;
    if (AddRaid1ComponentToArrayDone(controller, given))
        controller.NotifyOsDriveChange(-1, 0);
    CArrayDrive* found = ArrayByNumber(controller, number);
    // The RAID 10 conversion is offered whether or not the component was added. The return value
    // reports only the conversion.
    if (found == nullptr || !CanConvertToRaid10(controller, *found) || !AskYesNo(MessageText("M3030"), 0))
        return 0;
    // The conversion is a change of the array: made under its access, to
    // the array still as listed.
    return ChangeListedDrive(controller, *found, [](CArrayDrive& a) {
        ProgressRequest r;
        r.operation = PROGRESS_START;
        // The target type travels in the percent field of the request.
        r.percent = RAID_TYPE_10;
        return a.ExpandConvert(&r);
    });
}

void PeriodicVerify(CController& controller)
{
    int parity = 0;
    // Only RAID 4 and RAID 5 arrays are counted; any such array brings the M5068 notice before the
    // periodic verify dialog.
    for (int i = 0; i < controller.arrayDrives.count; ++i)
        if (controller.arrayDrives[i].Type() == RAID_TYPE_4 || controller.arrayDrives[i].Type() == RAID_TYPE_5)
            ++parity;
    if (parity > 0)
        ShowMessage(MessageText("M5068"), 0, 1);
    PeriodicParityVerify(controller);
}

// Runs one item; 1 when it reports "done".
int RunItem(CController& controller, int item, CArrayDrive* array, CMirrorDrive* mirror)
{
    // A master exists only for a RAID-1 drive whose first component is found; array actions ignore
    // it.
    CLogDrive* master = mirror != nullptr ? MirrorMaster(controller, *mirror) : nullptr;
    switch (item) {
    case itemName:
        ChangeName(controller, array, mirror);
        // Items that return 0 keep the menu open for another choice.
        return 0;
    case itemExpand:
        return array != nullptr && ExpandArrayDrive(controller, *array) ? 1 : 0;
    case itemAddRaid1:
        if (array != nullptr)
            return AddRaid1ToArray(controller, *array);
        if (master != nullptr) {
            CLogDrive drive = *master;
            if (AddRaid1Component(controller, drive, 0)) {
                controller.NotifyOsDriveChange(-1, 0);
                return 1;
            }
        }
        return 0;
    case itemReplace:
        if (array != nullptr && ReplaceArrayDrive(controller, *array)) {
            controller.NotifyOsDriveChange(-1, 0);
            return 1;
        }
        return 0;
    case itemRemoveRaid1:
        return array != nullptr ? RemoveRaid1ComponentFromArray(controller, *array)
                                : RemoveRaid1Component(controller, *mirror);
    case itemRemove:
        return RemoveDrive(controller, array, mirror);
    case itemAddHotFix:
        if (array != nullptr)
            return AddArrayHotFix(controller, *array, 0);
        if (master != nullptr) {
            CLogDrive drive = *master;
            // For a RAID-1 drive, a hot fix is added as a RAID 1 component with the flag set to 1.
            return AddRaid1Component(controller, drive, 1);
        }
        return 0;
    case itemRemoveHotFix:
        return array != nullptr ? RemoveArrayHotFix(controller, *array, 1) : RemoveMirrorHotFix(controller, *mirror, 1);
    case itemPoolAccess:
        PoolAccess(controller, array, mirror);
        return 0;
    case itemVerify:
        if (array != nullptr)
            ParityVerify(*array);
        return 0;
    case itemRecalculate:
        return array != nullptr ? Recalculate(controller, *array) : 0;
    case itemProgress: {
        int kind = 0;
        if (array != nullptr) {
            // The array is refreshed first so the progress shown is current rather than that of
            // the copy made when the menu opened.
            array->Refresh();
            return ShowBuildProgress(*array, &kind);
        }
        return ShowArrayBuildProgress(controller, *mirror, &kind);
    }
    case itemPeriodic:
        PeriodicVerify(controller);
        return 0;
    default:
        return 0;
    }
}

}  // namespace

int ArrayDriveMenu(CController& controller, CArrayDrive* givenArray, CMirrorDrive* givenMirror)
{
    // Exactly one of the two drives must be given; otherwise the menu returns 1 at once.
    if ((givenArray == nullptr) == (givenMirror == nullptr))
        return 1;
    const bool isArray = givenArray != nullptr;
    const int number = isArray ? givenArray->arrayNumber : givenMirror->mirrorNumber;
    int last = 0;
    for (;;) {
        // Work on a copy: the actions re-read the lists the drive lives in.
        CArrayDrive* a = isArray ? ArrayByNumber(controller, number) : nullptr;
        CMirrorDrive* m = isArray ? nullptr : MirrorByNumber(controller, number);
        if (a == nullptr && m == nullptr)
            return 1;
        std::unique_ptr<CArrayDrive> array = a != nullptr ? std::make_unique<CArrayDrive>(*a) : nullptr;
        std::unique_ptr<CMirrorDrive> mirror = m != nullptr ? std::make_unique<CMirrorDrive>(*m) : nullptr;
        CTagMenu menu(Options().recalculate ? &recalculateMenu : &arrayMenu, 1);
        if (!menu.IsOk() || !menu.Open()) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        if (array != nullptr)
            SetArrayItems(controller, menu, *array);
        else
            SetMirrorItems(menu, *mirror);
        // A controller whose raid1Value is 0 never offers Add RAID 1 Component.
        if (controller.info.raid1Value == 0)
            menu.DisableItem(itemAddRaid1);
        // Periodic parity verification needs a firmware version above 0x1EFFFF.
        if (controller.FirmwareVersion() <= 0x1EFFFF)
            menu.DisableItem(itemPeriodic);
        // The cursor starts on the item chosen last time.
        const int item = menu.Run(last);
        if (item < 0) {
            if (item == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        last = item;
        // An action that reports done ends the menu so the caller's list shows the drives read
        // anew.
        if (RunItem(controller, item, array.get(), mirror.get()))
            return 1;
    }
}
