#include "drive_maintenance.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "access_owner_keep.h"
#include "array_drive.h"
#include "array_drive_parts.h"
#include "change_holds.h"
#include "controller.h"
#include "error_message.h"
#include "host_drive.h"
#include "log_drive.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"
#include "model_errors.h"
#include "str_printf.h"

int EnterLogicalMaintenance(CLogDrive& drive, int whole)
{
    if (drive.controller->EnterDriveMaintenance(whole ? -1 : drive.GetNumber()))
        return 1;
    ShowRefusal(drive.controller->error, "M5042");
    return 0;
}

int LeaveLogicalMaintenance(CLogDrive& drive, int whole)
{
    drive.controller->LeaveDriveMaintenance(whole ? -1 : drive.GetNumber());
    return 1;
}

namespace {

// The host drive number whose access a change of a RAID-1 or array drive
// takes: its first host drive, or -1 (the whole configuration) when `whole`
// or when the drive has none, since a change of a drive without a host
// drive is still a change of the configuration.
int AccessNumber(const CHostDrive* first, int whole)
{
    return whole || first == nullptr ? -1 : first->hostDriveNumber;
}

int MirrorAccessNumber(CMirrorDrive& mirror, int whole)
{
    return AccessNumber(FirstMirrorHostDrive(*mirror.controller, mirror), whole);
}

int ArrayAccessNumber(CArrayDrive& array, int whole)
{
    return AccessNumber(FirstArrayHostDrive(*array.controller, array), whole);
}

}  // namespace

int EnterMirrorMaintenance(CMirrorDrive& mirror, int whole)
{
    CController& controller = *mirror.controller;
    if (controller.EnterDriveMaintenance(MirrorAccessNumber(mirror, whole)))
        return 1;
    ShowRefusal(controller.error, "M5042");
    return 0;
}

int LeaveMirrorMaintenance(CMirrorDrive& mirror, int whole)
{
    mirror.controller->LeaveDriveMaintenance(MirrorAccessNumber(mirror, whole));
    return 1;
}

int EnterArrayMaintenance(CArrayDrive& array, int whole)
{
    CController& controller = *array.controller;
    if (controller.EnterDriveMaintenanceRetrying(ArrayAccessNumber(array, whole)))
        return 1;
    ShowRefusal(controller.error, "M5042");
    return 0;
}

int LeaveArrayMaintenance(CArrayDrive& array, int whole)
{
    array.controller->LeaveDriveMaintenance(ArrayAccessNumber(array, whole));
    return 1;
}

int DeleteLogicalDrive(CController& controller, int index)
{
    CLogDrive* found = LogicalAt(controller, index);
    if (found == nullptr) {
        ShowMessage("Internal inconsistence error!\n", 1, 1);
        return 0;
    }
    CLogDrive drive = *found;  // the lists it lives in are rebuilt below
    int ok = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        ClosingScope access = LogicalAccess(drive, 1);
        if (!access)
            return 0;
        ok = drive.Remove(0);
        access.release();
        if (ok)
            ok = controller.ReadConfiguration() > 0 ? 1 : 0;
    }
    if (!ok)
        ShowErrorCode(controller.error != 0 ? controller.error : drive.error);
    return ok;
}

namespace {

// A logical drive as its creation left it: in no RAID-1 or array drive nor
// the hot fix pool, and carrying no host drive but the one of its own
// number that a new drive gets.
bool PlainLogicalDrive(const CController& controller, const CLogDrive& drive)
{
    if (drive.mirrorIndex >= 0 || drive.arrayIndex >= 0 || drive.isPrivateHotFix || drive.IsPoolHotFix())
        return false;
    for (int k = 0; k < drive.hostDrives.count; ++k) {
        const int h = drive.hostDrives[k];
        if (h < 0 || h >= controller.hostDrives.count ||
            controller.hostDrives[h].hostDriveNumber != drive.GetNumber())
            return false;
    }
    return true;
}

}  // namespace

int DeleteLogicalDriveNumbered(CController& controller, int number)
{
    int ok = 0;
    bool kept = false;
    uint32_t error = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        ClosingScope access = ControllerAccess(controller, -1);
        if (!access) {
            ShowRefusal(controller.error, "M5042");
            return 0;
        }
        // The step that failed may have made its change in part: what the
        // drive is now is what the controller says under this access.
        if (!controller.ReReadConfiguration()) {
            error = controller.error;
        } else if (CLogDrive* found = LogicalAt(controller, controller.FindLogicalDrive(number));
                   found != nullptr && PlainLogicalDrive(controller, *found)) {
            CLogDrive drive = *found;  // the lists it lives in are rebuilt below
            ok = drive.Remove(0);
            error = drive.error;
        } else {
            kept = found != nullptr;
        }
        access.release();
        if (ok && controller.ReadConfiguration() <= 0) {
            ok = 0;
            error = controller.error;
        }
    }
    if (kept) {
        char text[256];
        tui::strPrintf(std::span<char>(text), MessageText("M5084"), number);
        ShowChangeEnd(text, 1);
    } else if (!ok && error != 0) {
        ShowErrorCode(error);
    }
    return ok;
}

// The scopes give back the host drive number they took, found when they
// open: the configuration may be read again inside them, and the drive's
// list indices then point into the new lists (the drive object itself may
// be gone with the old ones).
ClosingScope LogicalAccess(CLogDrive& drive, int whole)
{
    CController& controller = *drive.controller;
    const int n = whole ? -1 : drive.GetNumber();
    if (!EnterLogicalMaintenance(drive, whole))
        return {};
    return ChangeHold([&controller, n] { controller.LeaveDriveMaintenance(n); });
}

ClosingScope MirrorAccess(CMirrorDrive& mirror, int whole)
{
    CController& controller = *mirror.controller;
    const int n = MirrorAccessNumber(mirror, whole);
    if (!EnterMirrorMaintenance(mirror, whole))
        return {};
    return ChangeHold([&controller, n] { controller.LeaveDriveMaintenance(n); });
}

ClosingScope ArrayAccess(CArrayDrive& array, int whole)
{
    CController& controller = *array.controller;
    const int n = ArrayAccessNumber(array, whole);
    if (!EnterArrayMaintenance(array, whole))
        return {};
    return ChangeHold([&controller, n] { controller.LeaveDriveMaintenance(n); });
}

ClosingScope ControllerAccess(CController& controller, int number)
{
    if (!controller.EnterDriveMaintenance(number))
        return {};
    return ControllerAccessTaken(controller, number);
}

ClosingScope ControllerAccessTaken(CController& controller, int number)
{
    return ChangeHold([&controller, number] { controller.LeaveDriveMaintenance(number); });
}

ClosingScope KeepOwner(CController& controller)
{
    auto keep = std::make_shared<AccessOwnerKeep>(controller);
    return ChangeHold([keep]() mutable { keep.reset(); });
}

namespace {

// The disk change brackets open, by controller index: one opened inside
// another (the repair assistant's around the addition of a hot fix drive)
// is part of the same change and sends nothing of its own, since the
// controller refuses a second begin.
std::map<int, int>& OpenBrackets()
{
    static std::map<int, int> open;
    return open;
}

}  // namespace

ClosingScope DiskChangeScope(CController& controller)
{
    const int index = controller.index;
    if (OpenBrackets()[index] > 0) {
        ++OpenBrackets()[index];
        return ClosingScope([index] { --OpenBrackets()[index]; });
    }
    // The keep comes first: a bracket the controller refuses still leaves
    // the owner lock its request took, which the keep's end gives up before
    // the refusal shows.
    auto keep = std::make_shared<ClosingScope>(KeepOwner(controller));
    if (!controller.BeginDiskChangeRetrying() && controller.error != MODERR_FIRMWARE_VERSION) {
        ShowRefusal(controller.error, "M5042");
        return {};
    }
    ++OpenBrackets()[index];
    // The close keeps the controller's error word: an error shown after the
    // bracket is the one the work inside it left, not the close's own.
    return ChangeHold([&controller, index, keep] {
        --OpenBrackets()[index];
        const uint32_t error = controller.error;
        controller.EndDiskChange();
        controller.error = error;
        keep->release();
    });
}

bool NonBuildMode(const CController& controller)
{
    return controller.controllerParam.value != 0 && (controller.controllerParam.flags & 1) != 0;
}
