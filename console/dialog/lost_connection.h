// A remote connection that is gone (a failed send or receive, or a service
// that no longer knows the session): the console says so once, in words,
// and every dialog then leaves by its ESC way out, as for an end signal,
// back to the main loop, which offers the choice of interface and machine
// again, where the user can log in anew.
#pragma once

// Says that the connection to the remote machine is lost and starts the way
// back to the choice of machine; nothing more while that way is under way,
// or while the console ends.
void LeaveLostConnection();
// At the main loop: ends the way back, with the keyboard open again and the
// keys typed meanwhile dropped; true when there was one.
bool EndLeavingLostConnection();
