// The component lists of an array drive: replacing a component, the RAID-1
// components of its components, and " RAID 1/Logical Drive(s) ".
#include "array_drives.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "array_drive.h"
#include "array_drive_parts.h"
#include "change_holds.h"
#include "controller.h"
#include "dialog_list.h"
#include "drive_choice.h"
#include "drive_host_labels.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "hot_plug_procedure.h"
#include "list_choice.h"
#include "listed_drive.h"
#include "log_drive.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"
#include "mirror_drives.h"
#include "record_values.h"

namespace {

// The replace list stays open while the replacement runs.
std::unique_ptr<CListBox>& ReplaceList()
{
    // A function-local static keeps the list open between calls, until the next call resets it.
    static std::unique_ptr<CListBox> list;
    return list;
}

// The logical drive (list index) that slot k of the array names, -1 for none.
int SlotLogical(CController& controller, const CArrayDrive& array, int k)
{
    // Maps the slot's drive number to a list index; -1 when no logical drive has that number.
    return controller.FindLogicalDrive(array.SlotDrive(k));
}

// The type text of a component line: its RAID-1 drive's for a RAID-1 component.
const char* ComponentTypeText(const CController& controller, const CLogDrive& d)
{
    const CMirrorDrive* mirror = MirrorOf(controller, d);
    return mirror != nullptr ? mirror->typeText : d.kindText;
}

// Fills a list with one line per component slot; "belongs to" ArrayHostLabel.
void FillSlotLines(CController& controller, CListBox& list, const CArrayDrive& array)
{
    const std::string label = ArrayHostLabel(controller, array);
    for (int k = 0; k < ComponentSlotCount(array); ++k) {
        // A slot without a listed logical drive leaves its line unset; the list keeps one line per
        // slot, so line k stays slot k.
        const CLogDrive* d = LogicalAt(controller, SlotLogical(controller, array, k));
        if (d == nullptr)
            continue;
        SetComponentLine(list, k, *d, ' ', SlotStatusText(controller, array, k, d), ComponentTypeText(controller, *d),
                         label);
    }
}

// The role of an array component in " RAID 1/Logical Drive(s) ".
std::string Role(const CLogDrive& d)
{
    if (d.isMaster && d.isParity)
        return "Master/Parity";
    if (d.isMaster)
        return "Master";
    if (d.isParity)
        return "Parity";
    if (d.isPrivateHotFix)
        return MessageText("M1026");
    return "";
}

}  // namespace

// Always drops the list of a previous call first. closeOnly only closes it. Otherwise the result
// is the chosen line (which is the slot index), or -1 when the list cannot open or nothing is
// chosen. The list stays open after returning.
int SelectComponentToReplace(CController& controller, CArrayDrive& array, int closeOnly)
{
    ReplaceList().reset();
    if (closeOnly)
        return -1;
    const int lines = ComponentSlotCount(array);
    ReplaceList() = std::make_unique<CListBox>(DriveListDef(), lines, 1);
    CListBox& list = *ReplaceList();
    if (!OpenList(list, MessageText("M1054")))
        return -1;
    FillSlotLines(controller, list, array);
    const int result = RunList(list, 0);
    return result >= 0 ? result : -1;
}

int ReplaceArrayComponent(CController& controller, CArrayDrive& given, int slot)
{
    // An idle array gets the message and 0, and nothing is added.
    if (given.State() == ARSTATE_IDLE) {
        ShowMessage(MessageText("M5006"), 0, 1);
        return 0;
    }
    const int oldNumber = given.SlotDrive(slot);
    const int oldIndex = controller.FindLogicalDrive(oldNumber);
    const ListedDrive listed = ListedArray(given);
    DriveRef ref;
    ref.kind = driveRefArray;
    ref.array = &given;
    const bool rebuilding = given.State() == ARSTATE_REBUILD || given.State() == ARSTATE_REBUILD2;
    // A rebuilding array is offered only new disks; any other array is also offered hot-plug
    // candidates.
    const int flags = rebuilding ? candidateNewDisk : candidateNewDisk | candidateHotPlug;
    // The new drive is made under one access and put in under another: the
    // bracket spans both, so that no other program takes the access between.
    ClosingScope diskChange;
    const int added =
        AddDriveToArray(controller, ref, flags, LogicalAt(controller, oldIndex), 1, hotPlugLine, &diskChange);
    // A result of -2 gives 1; any other negative result gives 0.
    if (added < 0)
        return added == -2 ? 1 : 0;
    // The number is kept instead of the index, because the lists can be re-read before the
    // replace; FindLogicalDrive maps it back to an index there.
    const int addedNumber = controller.logDrives[added].GetNumber();
    // When AddDriveToArray leaves no array in ref, the change ends with the M5077 message and 0.
    if (ref.array == nullptr) {
        ShowChangeEnd(MessageText("M5077"), 1);
        return 0;
    }
    CArrayDrive array = *ref.array;  // the refresh below rebuilds the list it lives in
    int ok = 0;
    // When the access cannot be had, the block is skipped and 0 is returned.
    if (ClosingScope access = ArrayAccess(array, 0)) {
        ClosingScope wait = WaitBoxScope();
        // The component is replaced in the array as listed, read again
        // under the access (its slot still holding the drive replaced).
        if (!ArrayAgain(controller, listed, array, access))
            return 0;
        ok = array.ReplaceComponent(slot, controller.FindLogicalDrive(addedNumber), 0);
        // The access is released before the refresh, and the wait box after it, so the error
        // display comes with both closed.
        access.release();
        // The refresh runs only after a successful replace; a failed one counts as refreshed.
        const int refreshed = ok ? controller.Refresh() : 1;
        wait.release();
        ShowChangeError(controller, ok, refreshed, array.error);
        MarkChanged(controller);
    }
    return ok;
}

int ReplaceArrayDrive(CController& controller, CArrayDrive& array)
{
    const int slot = SelectComponentToReplace(controller, array, 0);
    int ok = 0;
    if (slot >= 0) {
        ok = ReplaceArrayComponent(controller, array, slot);
        int alarm = 0;
        // The alarm is switched off only after a successful replace, when reading it succeeds and
        // it is on.
        if (ok && controller.GetAlarm(&alarm) && alarm)
            controller.SetAlarm(0);
    }
    // The replace list is closed whatever the outcome.
    SelectComponentToReplace(controller, array, 1);
    return ok;
}

int AddRaid1ComponentToArray(CController& controller, CArrayDrive& array)
{
    // Its result is not used; 1 is always returned.
    AddRaid1ComponentToArrayDone(controller, array);
    return 1;
}

int AddRaid1ComponentToArrayDone(CController& controller, CArrayDrive& array)
{
    const int lines = ComponentSlotCount(array);
    CListBox list(DriveListDef(), lines, 1);
    if (!OpenList(list, MessageText("M1057")))
        return 0;
    FillSlotLines(controller, list, array);
    const int result = RunList(list, 0);
    if (result < 0)
        return 0;
    // A slot marked missing has no drive to give a RAID-1 component, so it is refused with a
    // message.
    if (SlotFlags(array, result) & slotMissing) {
        ShowMessage(MessageText("M4024"), 0, 1);
        return 0;
    }
    CLogDrive* d = LogicalAt(controller, SlotLogical(controller, array, result));
    if (d == nullptr)
        return 0;
    CLogDrive drive = *d;  // adding re-reads the lists the drive lives in
    return AddRaid1Component(controller, drive, 0);
}

int RemoveRaid1ComponentFromArray(CController& controller, CArrayDrive& array)
{
    std::vector<int> mirrors;
    // Only components that MirrorOf finds a RAID-1 drive for are collected, as indices into the
    // controller's mirror list.
    for (int k = 0; k < ComponentSlotCount(array); ++k) {
        const CLogDrive* d = LogicalAt(controller, SlotLogical(controller, array, k));
        if (d != nullptr && MirrorOf(controller, *d) != nullptr)
            mirrors.push_back(d->mirrorIndex);
    }
    if (mirrors.empty()) {
        ShowMessage(MessageText("M5006"), 0, 1);
        return 0;
    }
    // Line k is mirrors[k]. A mirror whose master is not found leaves its line unset, so the
    // chosen line still indexes mirrors.
    CListBox list(DriveListDef(), static_cast<int>(mirrors.size()), 1);
    if (!OpenList(list, MessageText("M1057")))
        return 1;
    for (size_t k = 0; k < mirrors.size(); ++k) {
        const CMirrorDrive& m = controller.mirrorDrives[mirrors[k]];
        const CLogDrive* d = MirrorMaster(controller, m);
        if (d == nullptr)
            continue;
        const std::string label = LogicalDriveHostLabel(controller, *d);
        SetComponentLine(list, static_cast<int>(k), *d, ' ', d->stateText, m.typeText, label);
    }
    const int result = RunList(list, 0);
    if (result < 0)
        return 1;
    CMirrorDrive mirror = controller.mirrorDrives[mirrors[static_cast<size_t>(result)]];
    RemoveRaid1Component(controller, mirror);
    return 1;
}

int ShowArrayComponents(CController& controller, CArrayDrive& array)
{
    // The list holds the components first, then private hot fix drives not already among them,
    // then pool hot fix drives when the array has pool access. `own` marks where the array's own
    // drives end.
    std::vector<int> drives;
    for (int k = 0; k < array.components.count; ++k)
        drives.push_back(array.components[k]);
    for (const int i : PrivateHotFixDrives(controller, array))
        if (std::find(drives.begin(), drives.end(), i) == drives.end())
            drives.push_back(i);
    const size_t own = drives.size();
    if (array.GetPoolHotFixAccess())
        for (const int i : PoolHotFixDrives(controller))
            drives.push_back(i);
    CListBox list(DriveListDef(), static_cast<int>(drives.size()), 1);
    if (!OpenList(list, MessageText("M1029"), MessageText("M1021")))
        return 1;
    for (size_t k = 0; k < drives.size(); ++k) {
        const CLogDrive* d = LogicalAt(controller, drives[k]);
        if (d == nullptr)
            continue;
        // Pool hot fix lines get no slot and show the drive's own state with the M1027 role. An
        // own drive whose slot lookup gives -1 also shows its state text.
        const int slot = k < own ? array.FindComponentSlot(static_cast<int>(k)) : -1;
        const std::string status = slot >= 0 ? SlotStatusText(controller, array, slot, d) : d->stateText;
        SetComponentLine(list, static_cast<int>(k), *d, ' ', status, ComponentTypeText(controller, *d),
                         k < own ? Role(*d) : std::string(MessageText("M1027")));
    }
    // The list is handed on with the drive indices, so a chosen line maps to its logical drive.
    // The function always returns 1.
    RunComponentList(controller, list, drives, 1);
    return 1;
}
