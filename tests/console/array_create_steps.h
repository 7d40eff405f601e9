// Steps of Create new Array Drive that the array tests share: from
// " Select Drives " to the RAID 5 of the first three drives, its question
// answered Y.
#pragma once

#include <gtest/gtest.h>

#include "screen_waits.h"
#include "tmux_session.h"

namespace tui::testing {

// At " Select Drives ": the first three drives chosen, RAID 5 (where the
// type menu starts) and the stripe size it offers.
inline void ChooseRaid5OfFirstThree(tmuxSession& tmux)
{
    ASSERT_TRUE(tmux.waitFor("SPACE")) << tmux.capture();
    tmux.sendKeys("Space Down Space Down Space");
    ASSERT_TRUE(settle(tmux)) << tmux.capture();
    tmux.sendKeys("Enter");
    ASSERT_TRUE(tmux.waitFor(" Choose Type ")) << tmux.capture();
    tmux.sendKeys("Enter");
    ASSERT_TRUE(tmux.waitFor("Strip. Size")) << tmux.capture();
    tmux.sendKeys("Enter");
}

// The same, and Y to the question.
inline void CreateRaid5OfFirstThree(tmuxSession& tmux)
{
    ASSERT_NO_FATAL_FAILURE(ChooseRaid5OfFirstThree(tmux));
    ASSERT_TRUE(tmux.waitFor("Do you want to create a Array Drive")) << tmux.capture();
    tmux.sendKeys("y");
}

}  // namespace tui::testing
