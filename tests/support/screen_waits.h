// Bounded waits of the tests that drive a program in tmux against the
// emulator: until the program in the pane has taken every key and waits for
// the next one with the pane drawn (a settled screen, the fence before a
// check that something did not happen), until a text is gone, until a
// line shows the number a check needs (a count that a program redraws), until
// the emulator's log or state shows what a step caused.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim_mount.h"
#include "tmux_session.h"
#include "wait_until.h"

namespace tui::testing {

using kzmtest::waitUntil;

// Waits until the program in the pane has taken every key sent so far,
// waits for the next one, and two captures of the pane agree; whether it
// came to that within the bound. A screen read after it shows everything
// the keys did, and that a key did nothing.
[[nodiscard]] inline bool settle(tmuxSession& tmux, int boundMs = kzmtest::waitBound)
{
    std::string pane;
    return tmux.waitStill(pane, boundMs);
}

// The pane once settled (see settle); with escapes, its colours too. A pane
// that does not settle within the bound fails the test (an empty text).
inline std::string settledScreen(tmuxSession& tmux, bool escapes = false, int boundMs = kzmtest::waitBound)
{
    if (!settle(tmux, boundMs)) {
        ADD_FAILURE() << "the screen did not come to rest within " << boundMs << " ms\n" << tmux.capture();
        return {};
    }
    return tmux.capture(escapes);
}

// Waits (bounded) until the pane no longer shows the text.
[[nodiscard]] inline bool waitGone(tmuxSession& tmux, const std::string& text, int boundMs = kzmtest::waitBound)
{
    return waitUntil([&] { return tmux.capture().find(text) == std::string::npos; }, boundMs);
}

// The number the pane shows right after `label` ("Samples: 12" for
// "Samples: "); -1 when the pane does not show the label.
inline int numberAfter(const std::string& pane, const std::string& label)
{
    const size_t at = pane.find(label);
    return at == std::string::npos ? -1 : std::atoi(pane.c_str() + at + label.size());
}

// Waits (bounded) until the pane shows `label` with a number after it that
// `wanted` accepts; that number, or at the bound the number last shown (-1
// when the label never showed). `pane` gets the screen last read, for the
// caller's message. A line that a redraw has taken away for a moment (a
// status line cleared before its new text) is waited for, not read as gone.
template <class Accept>
[[nodiscard]] int waitNumberAfter(tmuxSession& tmux, const std::string& label, Accept wanted, std::string& pane,
                                  int boundMs = kzmtest::waitBound)
{
    int shown = -1;
    // The caller checks the number it gets.
    static_cast<void>(waitUntil(
        [&] {
            pane = tmux.capture();
            if (pane.find(label) == std::string::npos)
                return false;
            shown = numberAfter(pane, label);
            return wanted(shown);
        },
        boundMs));
    return shown;
}

// Sends one key `times` times in one tmux call.
inline void sendRepeated(tmuxSession& tmux, const std::string& key, int times)
{
    if (times > 0)
        tmux.sendKeys("-N " + std::to_string(times) + " " + key);
}

// The emulator's log lines that carry the IOCTL key.
inline int logCount(const SimMount& sim, const std::string& key)
{
    int n = 0;
    for (const std::string& line : sim.log())
        if (line.find("\t" + key + "\t") != std::string::npos)
            ++n;
    return n;
}

// Waits (bounded) until the emulator's log carries the IOCTL key at least `count` times.
[[nodiscard]] inline bool waitForLog(const SimMount& sim, const std::string& key, int count = 1,
                                     int boundMs = kzmtest::waitBound)
{
    return waitUntil([&] { return logCount(sim, key) >= count; }, boundMs);
}

}  // namespace tui::testing
