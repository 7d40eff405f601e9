// The signals that ask the console to end (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), and a keyboard that is gone. Either closes the keyboard: every
// key read then answers ESC, so the open dialogs leave by their own ways
// out (a question is answered No, a hot plug is ended, Maintenance Mode and
// the locks are left) back to the main loop, which ends the screen; the
// program then ends by the signal, or with 1 for a lost keyboard.
#pragma once

// Installs the handlers of the four signals and the console's answer to a
// lost keyboard. Call before the screen starts, so that curses leaves the
// signals to the console.
void CatchEndSignals();
// The first signal that asked the console to end; 0 while none did.
int EndSignal();
// 1 while the dialogs leave by their ESC way out: the console is on its way
// out (a signal came or the keyboard went), or back to the choice of
// machine after a lost remote connection.
int ConsoleEnding();
// Gives the four signals their default action back, then ends the program
// by the signal that asked for it, when one did (after the screen has been
// ended); returns otherwise.
void EndByCaughtSignal();
