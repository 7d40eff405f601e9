// Configuration access (Maintenance Mode) for a change of a logical, RAID-1
// or array drive: each takes the access its drive needs and gives it back;
// the removal of a logical drive under that access; and the controller's
// non-build mode.
#pragma once

#include "closing_scope.h"

class CArrayDrive;
class CController;
class CLogDrive;
class CMirrorDrive;

// Configuration access for a change of the drive (whole controller when
// `whole`); refused: M5042 (the read-only message for a read-only
// connection, as every refusal below) and 0.
int EnterLogicalMaintenance(CLogDrive& drive, int whole);
// Gives that access back; returns 1.
int LeaveLogicalMaintenance(CLogDrive& drive, int whole);
// Configuration access for the RAID-1 drive's first host drive (the whole
// controller when `whole` or when it has none); M5042 and 0 when refused.
int EnterMirrorMaintenance(CMirrorDrive& mirror, int whole);
// Gives that access back; returns 1.
int LeaveMirrorMaintenance(CMirrorDrive& mirror, int whole);
// Configuration access for the array's first host drive (the whole
// controller when `whole` or when it has none); one retry after giving all
// access back, then M5042 and 0.
int EnterArrayMaintenance(CArrayDrive& array, int whole);
// Gives back what EnterArrayMaintenance took; returns 1.
int LeaveArrayMaintenance(CArrayDrive& array, int whole);
// Deletes the logical drive at list index `index` that was made for an
// operation the user then gave up; 1 or 0.
int DeleteLogicalDrive(CController& controller, int index);
// Removes logical drive `number`, the drive the first step of a change
// made, once a later step has failed: under the whole controller's access
// it reads the configuration again, and removes the drive only while it is
// still a plain logical drive with no host drive but its own. A drive that
// the failed step made part of the configuration all the same is kept and
// said (M5084). 1 when removed; 0 otherwise (also when it is gone).
int DeleteLogicalDriveNumbered(CController& controller, int number);

// The same accesses as scope objects: open until the scope ends or release(),
// which gives back the host drive access taken at the opening (also after a
// configuration read inside the scope); empty when refused (the refusal
// shown as by the Enter function). Each is a hold of the change
// (change_holds.h), and so are the bracket and the keep below.
ClosingScope LogicalAccess(CLogDrive& drive, int whole);
ClosingScope MirrorAccess(CMirrorDrive& mirror, int whole);
ClosingScope ArrayAccess(CArrayDrive& array, int whole);
// The controller's configuration access for host drive `number` (-1 the
// whole controller) until the scope ends; empty when refused (nothing shown).
ClosingScope ControllerAccess(CController& controller, int number);
// The same for an access the caller has just taken itself.
ClosingScope ControllerAccessTaken(CController& controller, int number);
// The owner lock of the controller's configuration access, kept between
// the access steps of one change until the scope ends (it takes nothing
// itself: the first access request takes the lock).
ClosingScope KeepOwner(CController& controller);
// The controller's disk change bracket (BeginDiskChange to EndDiskChange),
// one change of several access steps: this program keeps owning the
// configuration access between the steps, also where the firmware has no
// bracket. A bracket left open by a program that no longer holds it is
// closed and begun anew; one the controller still refuses, or another
// program's, is said (M5042, as a refused access) and the scope is empty:
// the change stops before anything is made. One opened inside another of
// the controller sends nothing. Closing it leaves the controller's error
// word as the work left it.
ClosingScope DiskChangeScope(CController& controller);
// The controller's own non-build mode is on.
bool NonBuildMode(const CController& controller);
