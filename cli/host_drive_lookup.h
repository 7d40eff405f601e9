// Looking up a host drive by its number for the commands that change one.
#pragma once

#include "controller.h"

// What FindHostDrive and FindHostDriveToChange give when the configuration
// could not be read: the read's error code is all that was said.
constexpr int kHostDriveReadFailed = -2;

// Reads the controller's configuration again. A read that another program's
// delete cut short (a drive it had just listed gone before its next request)
// is read once more, so that the command goes on with what is there now.
// False after the failed read's error code; the lists are empty then.
bool ReadConfigurationAgain(CController& controller);
// Re-reads the controller and gives the index of host drive `number`, or -1
// after "no Host drives" or "Invalid Host Drive", or kHostDriveReadFailed
// after the error code of a read that failed (nothing is said of drives the
// read could not see).
int FindHostDrive(CController& controller, int number);
// As FindHostDrive, for a delete or renumber about to take the access for
// host drive `number`: when the read shows there is nothing to change, first
// gives back what a run killed inside its access left held
// (GiveBackStaleAccess), so that running the command again clears it. A
// read that failed gives nothing back: it tells nothing of what is there.
int FindHostDriveToChange(CController& controller, int number);
