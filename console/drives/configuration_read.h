// The drive screens' re-read of a controller's configuration.
#pragma once

class CController;

// Runs `read` (a configuration read of the controller, as Refresh or
// ReadConfiguration), and again, at most three times 200 ms apart, while it
// fails with a controller status: a read that meets another program's
// change half made is answered with one, and the change is whole soon
// after. Returns the last read's result; its failure is in the controller's
// error word.
int ReadRetrying(CController& controller, int (CController::*read)());
// Reads the controller's configuration again (ReadRetrying) under the M2000
// wait box; a failed read shows its error code. Returns the read's result.
int ReadConfigurationShowingFailure(CController& controller);
