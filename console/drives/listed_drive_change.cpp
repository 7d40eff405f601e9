#include "listed_drive_change.h"

#include <vector>

#include "array_drive.h"
#include "array_drive_parts.h"
#include "closing_scope.h"
#include "controller.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "listed_drive.h"
#include "log_drive.h"
#include "mirror_drive.h"

namespace {

// The change under `access` (taken for `work`, the copy of the listed
// drive), once `again` has found the drive still as `listed`; the changed
// copy then stands in the lists in place of the drive (`find`), which show
// what the controller has.
template <class Drive>
int ChangeUnder(CController& controller, const ListedDrive& listed, Drive& work, ClosingScope access,
                bool (*again)(CController&, const ListedDrive&, Drive&, ClosingScope&, const std::vector<int>&),
                Drive* (*find)(CController&, int), const std::function<int(Drive&)>& change)
{
    if (!access || !again(controller, listed, work, access, {}))
        return 0;
    const int ok = change(work);
    if (ok)
        if (Drive* now = find(controller, listed.number))
            *now = work;
    access.release();
    if (!ok)
        ShowErrorCode(work.error);
    return ok;
}

}  // namespace

int ChangeListedDrive(CController& controller, CArrayDrive& drive, const std::function<int(CArrayDrive&)>& change)
{
    const ListedDrive listed = ListedArray(drive);
    CArrayDrive work = drive;  // the read under the access rebuilds the list `drive` lives in
    return ChangeUnder(controller, listed, work, ArrayAccess(work, 0), ArrayAgain, ArrayByNumber, change);
}

int ChangeListedDrive(CController& controller, CMirrorDrive& drive, const std::function<int(CMirrorDrive&)>& change)
{
    const ListedDrive listed = ListedMirror(controller, drive);
    CMirrorDrive work = drive;
    return ChangeUnder(controller, listed, work, MirrorAccess(work, 0), MirrorAgain, MirrorByNumber, change);
}

int ChangeListedDrive(CController& controller, CLogDrive& drive, const std::function<int(CLogDrive&)>& change)
{
    const ListedDrive listed = ListedLogical(drive);
    CLogDrive work = drive;
    return ChangeUnder(controller, listed, work, LogicalAccess(work, 1), LogicalAgain, LogicalByNumber, change);
}
