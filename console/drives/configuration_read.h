// The drive screens' re-read of a controller's configuration.
#pragma once

class CController;

// Reads the controller's configuration again under the M2000 wait box; a
// failed read shows its error code. Returns the read's result.
int ReadConfigurationShowingFailure(CController& controller);
