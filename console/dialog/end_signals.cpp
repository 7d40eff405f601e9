#include "end_signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "console.h"
#include "console_screen.h"
#include "key_codes.h"
#include "signal_hold.h"

namespace {

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t caught = 0;
bool caughtHere[std::size(endSignals)] = {};  // whose handler CatchEndSignals set

// Notes the first signal and closes the keyboard; nothing else is safe here.
void OnEndSignal(int signal)
{
    if (caught == 0)
        caught = signal;
    tui::closeKeyboard();
}

// A lost keyboard closes it, so the dialogs unwind as for a signal. Called
// again on a closed keyboard, some loop reads on past every ESC: the
// console ends at once, by the signal when one came.
int OnLostKeyboard()
{
    if (!tui::keyboardClosed()) {
        tui::closeKeyboard();
        return tui::keyEsc;
    }
    DestroyScreen();
    tui::consoleDone();
    std::fflush(nullptr);
    EndByCaughtSignal();
    std::exit(1);
}

}  // namespace

void CatchEndSignals()
{
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : endSignals)
        sigaddset(&action.sa_mask, s);
    // Calls the signal breaks are taken up again, so a request to the
    // controller under way is not cut short; the wait for a key is woken
    // by the keyboard's closing.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(endSignals); ++i) {
        // A signal ignored from the start (nohup) stays ignored.
        struct sigaction before {};
        if (sigaction(endSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        caughtHere[i] = sigaction(endSignals[i], &action, nullptr) == 0;
    }
    tui::setInputLostHandler(OnLostKeyboard);
}

int EndSignal()
{
    return caught;
}

int ConsoleEnding()
{
    return tui::keyboardClosed();
}

void EndByCaughtSignal()
{
    // The dialogs are closed and the terminal is restored: from here on a
    // signal ends the program at once. A terminal that went away sends its
    // hang-up late, while the program is already ending, and that must end
    // it rather than run a handler whose work is done.
    for (size_t i = 0; i < std::size(endSignals); ++i)
        if (caughtHere[i])
            std::signal(endSignals[i], SIG_DFL);
    CSignalHold::EndBySignal(caught);
}
