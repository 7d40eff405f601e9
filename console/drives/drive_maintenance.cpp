#include "drive_maintenance.h"

#include <cstdint>
#include <map>
#include <memory>

#include "access_owner_keep.h"
#include "array_drive.h"
#include "array_drive_parts.h"
#include "controller.h"
#include "error_message.h"
#include "host_drive.h"
#include "log_drive.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"
#include "model_errors.h"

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

int EnterMirrorMaintenance(CMirrorDrive& mirror, int whole)
{
    CController& controller = *mirror.controller;
    const CHostDrive* first = FirstMirrorHostDrive(controller, mirror);
    const int n = whole || first == nullptr ? -1 : first->hostDriveNumber;
    if (controller.EnterDriveMaintenance(n))
        return 1;
    ShowRefusal(controller.error, "M5042");
    return 0;
}

int LeaveMirrorMaintenance(CMirrorDrive& mirror, int whole)
{
    CController& controller = *mirror.controller;
    const CHostDrive* first = FirstMirrorHostDrive(controller, mirror);
    controller.LeaveDriveMaintenance(whole || first == nullptr ? -1 : first->hostDriveNumber);
    return 1;
}

int EnterArrayMaintenance(CArrayDrive& array, int whole)
{
    CController& controller = *array.controller;
    const CHostDrive* first = FirstArrayHostDrive(controller, array);
    if (!whole && first == nullptr)
        return 1;
    const int n = whole ? -1 : first->hostDriveNumber;
    if (controller.EnterDriveMaintenanceRetrying(n))
        return 1;
    ShowRefusal(controller.error, "M5042");
    return 0;
}

int LeaveArrayMaintenance(CArrayDrive& array, int whole)
{
    CController& controller = *array.controller;
    const CHostDrive* first = FirstArrayHostDrive(controller, array);
    if (whole)
        controller.LeaveDriveMaintenance(-1);
    else if (first != nullptr)
        controller.LeaveDriveMaintenance(first->hostDriveNumber);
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

int DeleteLogicalDriveNumbered(CController& controller, int number)
{
    const int index = controller.FindLogicalDrive(number);
    return index >= 0 ? DeleteLogicalDrive(controller, index) : 0;
}

ClosingScope LogicalAccess(CLogDrive& drive, int whole)
{
    if (!EnterLogicalMaintenance(drive, whole))
        return {};
    return ClosingScope([&drive, whole] { LeaveLogicalMaintenance(drive, whole); });
}

// The scopes give back the host drive number they took, found when they
// open: the configuration may be read again inside them, and the drive's
// list indices then point into the new lists.
ClosingScope MirrorAccess(CMirrorDrive& mirror, int whole)
{
    CController& controller = *mirror.controller;
    const CHostDrive* first = FirstMirrorHostDrive(controller, mirror);
    const int n = whole || first == nullptr ? -1 : first->hostDriveNumber;
    if (!EnterMirrorMaintenance(mirror, whole))
        return {};
    return ClosingScope([&controller, n] { controller.LeaveDriveMaintenance(n); });
}

ClosingScope ArrayAccess(CArrayDrive& array, int whole)
{
    CController& controller = *array.controller;
    const CHostDrive* first = FirstArrayHostDrive(controller, array);
    if (!EnterArrayMaintenance(array, whole))
        return {};
    if (!whole && first == nullptr)
        return ClosingScope([] {});  // nothing was taken
    const int n = whole ? -1 : first->hostDriveNumber;
    return ClosingScope([&controller, n] { controller.LeaveDriveMaintenance(n); });
}

ClosingScope ControllerAccess(CController& controller, int number)
{
    if (!controller.EnterDriveMaintenance(number))
        return {};
    return ClosingScope([&controller, number] { controller.LeaveDriveMaintenance(number); });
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
    // the owner lock its request took, which the keep's end gives up.
    auto keep = std::make_shared<AccessOwnerKeep>(controller);
    if (!controller.BeginDiskChange() && controller.error != MODERR_FIRMWARE_VERSION) {
        ShowRefusal(controller.error, "M5042");
        return {};
    }
    ++OpenBrackets()[index];
    // The close keeps the controller's error word: an error shown after the
    // bracket is the one the work inside it left, not the close's own.
    return ClosingScope([&controller, index, keep]() mutable {
        --OpenBrackets()[index];
        const uint32_t error = controller.error;
        controller.EndDiskChange();
        controller.error = error;
        keep.reset();
    });
}

bool NonBuildMode(const CController& controller)
{
    return controller.controllerParam.value != 0 && (controller.controllerParam.flags & 1) != 0;
}
