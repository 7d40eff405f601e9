#include "signal_hold.h"

#include <unistd.h>

namespace {

struct HeldSignal {
    int number;
    const char* name;
};

constexpr HeldSignal kHeld[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

// True when the program ignores `signal`.
bool Ignored(int signal)
{
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

sigset_t HeldSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const HeldSignal& s : kHeld)
        sigaddset(&set, s.number);
    return set;
}

}  // namespace

CSignalHold::CSignalHold()
{
    const sigset_t set = HeldSet();
    // A failed call leaves the old mask unwritten: nothing was blocked, nothing is held.
    sigemptyset(&previous_);
    blocked_ = sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
    held_ = blocked_;
}

CSignalHold::~CSignalHold()
{
    Release();
}

int CSignalHold::Pending() const
{
    sigset_t pending;
    if (!blocked_ || sigpending(&pending) != 0)
        return 0;
    for (const HeldSignal& s : kHeld)
        if (sigismember(&pending, s.number) == 1 && sigismember(&previous_, s.number) != 1 && !Ignored(s.number))
            return s.number;
    return 0;
}

void CSignalHold::Release()
{
    if (!held_)
        return;
    held_ = false;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void CSignalHold::EndBySignal(int signal)
{
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // A signal whose default action does not end the process (none of the
    // four) still ends it here, with the shell's code for it.
    _exit(128 + signal);
}

const char* CSignalHold::Name(int signal)
{
    for (const HeldSignal& s : kHeld)
        if (s.number == signal)
            return s.name;
    return "signal";
}
