// Looking up a host drive by its number for the commands that change one.
#pragma once

#include "controller.h"

// Re-reads the controller and gives the index of host drive `number`, or -1
// after "no Host drives" or "Invalid Host Drive".
int FindHostDrive(CController& controller, int number);
// As FindHostDrive, for a delete or renumber about to take the access for
// host drive `number`: when there is nothing to change, first gives back
// what a run killed inside its access left held (GiveBackStaleAccess), so
// that running the command again clears it.
int FindHostDriveToChange(CController& controller, int number);
