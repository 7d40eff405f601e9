// Hot fix drives of an array drive: adding a private or pool hot fix drive
// and removing one.
#include "array_drives.h"

#include <optional>
#include <vector>

#include "array_drive.h"
#include "array_drive_parts.h"
#include "change_holds.h"
#include "console_state.h"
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

namespace {

MenuDef hotFixTypeMenu = {20, 10, 0, " Choose Type ", nullptr,
                          {{" P&rivate Hot Fix ", 0}, {" P&ool Hot Fix ", 1}, {nullptr, 0}}};

// The pool value of the new hot fix drive (1 pool, 0 private), or -1 for ESC.
int PoolValue(CController& controller, const CArrayDrive& array, int type)
{
    if (controller.FirmwareVersion() > 0x20FFFF && array.HasOldFormatMembers())
        type = 1;
    if (type == 1)
        return 0;
    if (type == 2)
        return 1;
    int value = -1;
    if (!PickValue(&hotFixTypeMenu, &value))
        return -1;
    return value;
}

}  // namespace

int AddArrayHotFix(CController& controller, CArrayDrive& given, int type)
{
    // The type is asked before anything is made: no other program waits on
    // it, and ESC leaves nothing behind.
    const int pool = PoolValue(controller, given, type);
    if (pool < 0)
        return 0;
    const ListedDrive listed = ListedArray(given);
    DriveRef ref;
    ref.kind = driveRefArray;
    ref.array = &given;
    const uint32_t capacity = DriveCapacity(controller, ref);
    // The new drive is made under one access and added under another: the
    // bracket spans both, so that no other program takes the access between.
    ClosingScope change;
    const int added = AddDriveToArray(controller, ref, candidateFlags, nullptr, 1, hotPlugLine, &change);
    if (added < 0)
        return 0;
    const CLogDrive* made = LogicalAt(controller, added);
    if (made == nullptr)
        return 0;
    if (LogicalCapacity(*made) < capacity) {
        ShowChangeEnd(MessageText("M5025"), 0);
        DeleteLogicalDrive(controller, added);
        return 0;
    }
    const int madeNumber = made->GetNumber();
    int ok = 0;
    bool sent = false;
    CArrayDrive array;
    if (ref.array != nullptr) {
        array = *ref.array;  // the re-read below rebuilds the list it lives in
        const ClosingScope wait = WaitBoxScope();
        // Added to the array as listed, read again under the access.
        ClosingScope access = ArrayAccess(array, 0);
        if (access && ArrayAgain(controller, listed, array, access, {madeNumber})) {
            sent = true;
            ok = array.AddHotFixDrives(pool, 0);
            access.release();
            if (ok)
                controller.ReadConfiguration();
        }
    } else {
        ShowChangeEnd(MessageText("M5077"), 1);
    }
    if (sent) {
        if (!ok)
            ShowErrorCode(array.error);
        MarkChanged(controller);
    }
    if (!ok)
        DeleteLogicalDriveNumbered(controller, madeNumber);
    return ok;
}

int RemoveArrayHotFix(CController& controller, CArrayDrive& array)
{
    return RemoveArrayHotFix(controller, array, 1);
}

int RemoveArrayHotFix(CController& controller, CArrayDrive& given, int freeDrive)
{
    std::vector<int> candidates = PrivateHotFixDrives(controller, given);
    const std::vector<int> pool = PoolHotFixDrives(controller);
    candidates.insert(candidates.end(), pool.begin(), pool.end());
    if (candidates.empty()) {
        ShowMessage(MessageText("M5007"), 0, 1);
        return 0;
    }
    if (!pool.empty() && controller.FirmwareLevel() >= 30 && given.IsClusterDrive() && given.IsSharedWithOtherNodes()) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return 0;
    }
    CArrayDrive array = given;  // the refresh below rebuilds the list it lives in
    CListBox list(DriveListDef(), static_cast<int>(candidates.size()), 1);
    if (!OpenList(list, MessageText("M1015")))
        return 1;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const CLogDrive& d = controller.logDrives[candidates[k]];
        const std::string label = ArrayHostLabel(controller, array);
        SetComponentLine(list, static_cast<int>(k), d, ' ', d.stateText, d.kindText, label);
    }
    const int result = RunList(list, 0);
    if (result < 0)
        return 1;
    if (!AskYesNo(MessageText("M3007"), 1))
        return 1;
    const CLogDrive& chosen = controller.logDrives[candidates[static_cast<size_t>(result)]];
    const ListedDrive hotFix = ListedLogical(chosen);
    const bool inPool = chosen.IsPoolHotFix();
    const int number = array.arrayNumber;
    const ListedDrive listed = ListedArray(array);
    int ok = 0;
    int refreshed = 0;
    uint32_t error = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        const ClosingScope change = DiskChangeScope(controller);
        if (!change)
            return 1;
        ClosingScope access = ArrayAccess(array, 0);
        if (!access)
            return 1;
        // The drive removed is named from a read made under the access: the
        // array and the chosen hot fix drive still as the list showed them.
        const DescribeListed describe = [&hotFix, inPool, number](CController& c) -> std::optional<ListedDrive> {
            if (ListedHotFixNumbered(c, hotFix.number, inPool) != hotFix)
                return std::nullopt;
            return ListedArrayNumbered(c, number);
        };
        if (!StillAsListed(controller, listed, describe, access))
            return 1;
        CArrayDrive again = *ArrayByNumber(controller, number);
        ok = again.RemoveHotFixDrive(controller.FindLogicalDrive(hotFix.number), freeDrive, 0);
        error = again.error;
        access.release();
        refreshed = controller.Refresh();
    }
    ShowChangeError(controller, ok, refreshed, error);
    MarkChanged(controller);
    return 1;
}
