// A change of one request to an array, RAID-1 or logical drive that a list
// showed (its name, its hot fix pool access, the start of a parity verify
// or recalculation, a conversion): sent under the drive's access, to the
// drive that a read made under that access finds still as the list showed
// it, never to another drive that has taken its number since.
#pragma once

#include <functional>

class CArrayDrive;
class CController;
class CLogDrive;
class CMirrorDrive;

// Takes the drive's access (the array's or RAID-1 drive's first host drive,
// the whole configuration for a logical drive), reads the configuration
// again and runs `change` on a copy of the drive from that read, still as
// `drive` shows it; the changed copy then stands in the lists, which were
// read anew (`drive` is gone with the old ones). A refusal and another
// program's change are said and send nothing; a failed change shows the
// copy's error. 1 when the change was made, else 0.
int ChangeListedDrive(CController& controller, CArrayDrive& drive, const std::function<int(CArrayDrive&)>& change);
int ChangeListedDrive(CController& controller, CMirrorDrive& drive, const std::function<int(CMirrorDrive&)>& change);
int ChangeListedDrive(CController& controller, CLogDrive& drive, const std::function<int(CLogDrive&)>& change);
