// mirvane in tmux with the terminal resized while the console starts: at
// the moment curses has read the terminal's size but has no handler yet for
// the signal of a new size (the test holds the console there with a
// preloaded library). The console must still end up with the screen of the
// new size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mirvane_session.h"

namespace tui::testing {
namespace {

class startupResizeTest : public mirvaneSession {};

TEST_F(startupResizeTest, ATerminalResizedWhileTheConsoleStartsGetsTheScreenAtItsSize)
{
    paneColumns = 80;
    paneRows = 40;
    start();
    ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
    const std::string reference = stillPane();

    ASSERT_NO_FATAL_FAILURE(mount());
    const std::string hold = dir + "/hold";
    ASSERT_TRUE(std::filesystem::create_directory(hold));
    ASSERT_EQ(mkfifo((hold + "/go").c_str(), 0600), 0);
    // The preload reaches the shells on the way too; a sanitized console
    // takes its runtime after the preloaded library.
    commandPrefix = "env LD_PRELOAD=" + tmuxSession::quote(SIZE_SIGNAL_HOLD_PATH) + " KZM_HOLD_PROGRAM=mirvane" +
                    " KZM_HOLD_DIR=" + tmuxSession::quote(hold) +
                    " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
    paneRows = 25;
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(kzmtest::waitUntil([&] { return std::filesystem::exists(hold + "/held"); }))
        << "the console held before curses handles the size signal\n" << tmux->capture();
    tmux->resize(80, 40);
    std::ofstream(hold + "/go") << 'g';

    ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
    const std::string pane = stillPane();
    EXPECT_EQ(pane, reference) << "resized while starting\n" << pane << "\nstarted at the size\n" << reference;
}

}  // namespace
}  // namespace tui::testing
