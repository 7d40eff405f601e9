// mirvane's keys as real terminals send them, in tmux against the emulator:
// a PC keyboard's editing and function keys through an xterm that runs the
// console as a serial console's vt220 or vt100, whose descriptions lack most
// of them, and ESC pressed twice in one read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane_session.h"

namespace tui::testing {
namespace {

// Logical drive 0 carries host drives 0 and 1, drive 2 host drive 2.
const std::string kScenario = R"({"controllers": [{"entry": 0,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}],
  "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]},
                    {"number": 2, "type": 0, "name": "DISK_2", "members": [[0, 1]]}]}]})";
const std::vector<std::string> kControls = {"hostdrive 0 0 0 1048576", "hostdrive 0 0 1 1048576",
                                            "hostdrive 0 2 2 2097152"};

// The bytes of a key as the terminal sends them, for send-keys.
std::string Bytes(const std::string& hex)
{
    return "-H " + hex;
}

class terminalKeysTest : public mirvaneSession {
protected:
    // mirvane under the terminal type, in the first controller's Express Setup.
    void startAs(const std::string& term)
    {
        terminalType = term;
        controls = kControls;
        ASSERT_NO_FATAL_FAILURE(start("", kScenario));
        ASSERT_NO_FATAL_FAILURE(toMainMenu());
        ASSERT_TRUE(tmux->waitFor(" Express Setup ")) << tmux->capture();
    }
};

TEST_F(terminalKeysTest, PcKeysActAsKeysOnSerialTerminalTypes)
{
    // Home and End as the xterm sends them in the cursor mode the terminal
    // type leaves it in: a vt100's keypad switch turns on application mode.
    const struct {
        const char* term;
        const char* home;
        const char* end;
    } cases[] = {
        {"vt220", "1b 5b 48", "1b 5b 46"},
        {"vt100", "1b 4f 48", "1b 4f 46"},
    };
    const std::string insert = "1b 5b 32 7e", del = "1b 5b 33 7e", pageUp = "1b 5b 35 7e", f10 = "1b 5b 32 31 7e";
    const std::string ctrlRight = "1b 5b 31 3b 35 43";  // no terminal type here names it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        ASSERT_NO_FATAL_FAILURE(startAs(c.term));
        // Home is no hot key: Configure Host Drives stays closed.
        tmux->sendKeys(Bytes(c.home));
        EXPECT_FALSE(shows(" Select Host Drive ")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("   2   HOST_2 ")) << tmux->capture();
        stillPane();
        // F10 reads the drives again and opens nothing.
        const size_t before = sim->log().size();
        tmux->sendKeys(Bytes(f10));
        EXPECT_TRUE(kzmtest::waitUntil([&] { return sim->log().size() > before; }, redrawMs)) << "no read";
        EXPECT_FALSE(shows(" Array/Logical Drive ")) << tmux->capture();
        // PgUp goes to the first line, whose menu Enter opens.
        tmux->sendKeys("Down Down");
        tmux->sendKeys({Bytes(pageUp), "Enter"});
        ASSERT_TRUE(tmux->waitFor("Change Drive Name")) << tmux->capture();
        tmux->sendKeys("c");
        ASSERT_TRUE(tmux->waitFor("Name: HOST_0")) << tmux->capture();
        // Home, Delete, End, X, an unknown key, Home, Insert, Y.
        tmux->sendKeys({Bytes(c.home), Bytes(del), Bytes(c.end), "-l X", Bytes(ctrlRight), Bytes(c.home),
                        Bytes(insert), "-l Y", "Enter"});
        EXPECT_TRUE(tmux->waitFor("   0   YOST_0X ")) << tmux->capture();
        TearDown();
    }
}

TEST_F(terminalKeysTest, EscapeTwiceInOneReadLeavesTwoScreens)
{
    ASSERT_NO_FATAL_FAILURE(startAs("tmux-256color"));
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("   2   HOST_2 ")) << tmux->capture();
    stillPane();
    tmux->sendKeys(Bytes("1b 1b"));
    // The host drive list and the main menu close; the quit question, a
    // third ESC's, does not come.
    ASSERT_TRUE(waitGone(" Express Setup ")) << tmux->capture();
    const std::string pane = stillPane();
    EXPECT_NE(pane.find(" Select Controller "), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Do you really want to quit"), std::string::npos) << pane;
}

}  // namespace
}  // namespace tui::testing
