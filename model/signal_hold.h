// Holds the signals that ask a program to end (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) while a step runs that must not be cut short, such as writing the
// controller's flash and leaving Maintenance Mode after it. A signal that
// arrives meanwhile waits; once the step is done the front end says so and
// ends the program the way the signal asked.
#pragma once

#include <csignal>

class CSignalHold {
public:
    // Blocks the four signals (those already blocked stay blocked).
    CSignalHold();
    // Restores the signal mask of the construction (see Release).
    ~CSignalHold();
    CSignalHold(const CSignalHold&) = delete;
    CSignalHold& operator=(const CSignalHold&) = delete;

    // The first of the held signals that arrived meanwhile (in the order
    // SIGINT, SIGTERM, SIGHUP, SIGQUIT); 0 when none did, and always 0 when
    // the signals could not be blocked (they were then delivered as they came).
    // A signal the program ignores (as under nohup, or SIGINT and SIGQUIT in
    // a background job of a shell without job control) is never reported:
    // it waits while blocked, and the release lets it go unseen.
    int Pending() const;
    // Restores the signal mask of the construction; a held signal is then
    // delivered with the disposition the program gave it.
    void Release();
    // Ends the program by `signal` with its default action (the process's
    // parent sees it killed by that signal); returns only for signal 0.
    static void EndBySignal(int signal);
    // The signal's name ("SIGTERM"); "signal" for one outside the four.
    static const char* Name(int signal);

private:
    sigset_t previous_;
    bool blocked_ = false;  // the construction blocked the signals
    bool held_ = false;     // ... and they are still blocked (no Release yet)
};
