// mirvane in tmux with a window open while the terminal goes through
// smaller and larger sizes and comes back to its own: at every size between,
// the title box and the status line stay the console's own and the frame of
// the window in front stays whole around what it shows; back at its size,
// the screen shows every cell it showed before.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "mirvane_session.h"

namespace tui::testing {
namespace {

// The running clocks of progress windows ("hh:mm:ss") masked, so that the
// passing seconds do not tell two captures apart.
std::string masked(const std::string& pane)
{
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    return std::regex_replace(pane, clock, "hh:mm:ss");
}

bool oneOf(const std::string& cell, std::initializer_list<const char*> set)
{
    for (const char* s : set)
        if (cell == s)
            return true;
    return false;
}

// Cell x of pane row y ("" beyond the row).
std::string cellAt(const std::string& pane, int y, int x)
{
    const std::vector<std::string> cells = paneCells(paneLine(pane, y));
    return x >= 0 && x < static_cast<int>(cells.size()) ? cells[x] : std::string();
}

// A box on the pane and what is not whole about it ("" when its corners
// stand, both side borders run between them on every row and nothing but
// border and titles lies on its top and bottom rows).
struct paneFrame {
    int top = -1, left = -1, bottom = -1, right = -1;
    std::string fault;
};

// The box around the first place the pane shows `marker`; where it shows
// none (a window cut to its frame), the box whose top left corner is the
// first one on row `firstRow`.
paneFrame frameAround(const std::string& pane, const std::string& marker, int firstRow)
{
    paneFrame box;
    int y = 0, x = -1, length = 0;
    for (; x < 0 && !paneLine(pane, y).empty(); ++y) {
        const std::string line = paneLine(pane, y);
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
            x = static_cast<int>(paneCells(line.substr(0, at)).size());
            length = static_cast<int>(paneCells(marker).size());
        }
    }
    --y;
    if (x < 0) {
        y = firstRow;
        const std::vector<std::string> cells = paneCells(paneLine(pane, y));
        for (int i = 0; i < static_cast<int>(cells.size()) && x < 0; ++i)
            x = cells[i] == "┌" ? i + 1 : -1;
        if (x < 0) {
            box.fault = "neither \"" + marker + "\" nor a box on row " + std::to_string(firstRow);
            return box;
        }
    }
    for (int i = x - 1; i >= 0 && box.left < 0; --i)
        box.left = oneOf(cellAt(pane, y, i), {"┌", "│", "└"}) ? i : -1;
    for (int i = x + length; !cellAt(pane, y, i).empty() && box.right < 0; ++i)
        box.right = oneOf(cellAt(pane, y, i), {"┐", "│", "┘"}) ? i : -1;
    if (box.left < 0 || box.right < 0) {
        box.fault = "no side borders on row " + std::to_string(y);
        return box;
    }
    // A box of boxes (a menu above a list, the list's top border on the
    // menu's last row) has the inner top border as a row of its side borders.
    const auto divides = [&](int row) {
        return cellAt(pane, row, box.left) == "┌" && cellAt(pane, row, box.right) == "┐";
    };
    box.top = y;
    while (box.top > 0 && cellAt(pane, box.top, box.left) == "│")
        --box.top;
    box.bottom = y;
    while (!paneLine(pane, box.bottom + 1).empty() && cellAt(pane, box.bottom, box.left) != "└")
        ++box.bottom;
    if (cellAt(pane, box.top, box.left) != "┌" || cellAt(pane, box.top, box.right) != "┐")
        box.fault = "a top corner is missing";
    else if (cellAt(pane, box.bottom, box.left) != "└" || cellAt(pane, box.bottom, box.right) != "┘")
        box.fault = "a bottom corner is missing";
    for (int row = box.top + 1; row < box.bottom && box.fault.empty(); ++row)
        if ((cellAt(pane, row, box.left) != "│" || cellAt(pane, row, box.right) != "│") && !divides(row))
            box.fault = "a side border is broken on row " + std::to_string(row);
    for (const int row : {box.top, box.bottom})
        for (int i = box.left + 1; i < box.right && box.fault.empty(); ++i)
            if (oneOf(cellAt(pane, row, i), {"│", "┌", "┐", "└", "┘", "░", "█"}))
                box.fault = "something runs through the border on row " + std::to_string(row);
    return box;
}

// What is wrong about the console's own rows at the size: the title box
// (its bottom border only where `edgeCovered`: a window its owner put
// there covers it at every size) and the status line, which no frame or
// shade reaches.
std::string consoleRowsFault(const std::string& pane, int columns, int rows, bool edgeCovered)
{
    std::string top = "┌", bottom = "└";
    for (int i = 2; i < columns; ++i) {
        top += "─";
        bottom += "─";
    }
    if (paneLine(pane, 0) != top + "┐")
        return "the title box's top border";
    for (const int y : {1, 2})
        if (cellAt(pane, y, 0) != "│" || cellAt(pane, y, columns - 1) != "│")
            return "the title box's side borders on row " + std::to_string(y);
    if (!edgeCovered && paneLine(pane, 3) != bottom + "┘")
        return "the title box's bottom border";
    const std::vector<std::string> status = paneCells(paneLine(pane, rows - 1));
    for (const std::string& cell : status)
        if (oneOf(cell, {"│", "┌", "┐", "└", "┘", "─", "░", "█"}))
            return "a frame or shade on the status line";
    return "";
}

// A failure message: what is wrong, and the pane.
std::string describe(const std::string& what, const std::string& pane)
{
    return what + "\n" + pane;
}

// Machines of the emulator: three disks in an array and a free disk.
std::string arrayMachine(const std::string& arrays, const std::string& freeDisk = ", \"initialised\": false")
{
    std::string devices, logical;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        devices += std::string(i ? ", " : "") + "{\"target\": " + n +
                   (i < 3 ? "}" : ", \"capacity\": 4194304" + freeDisk + "}");
        if (i < 3)
            logical += std::string(i ? ", " : "") + "{\"number\": " + n + ", \"name\": \"DISK_" + n +
                       "\", \"members\": [[0, " + n + "]]}";
    }
    return R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "ownId": 7, "devices": [)" + devices +
           R"(]}], "logicalDrives": [)" + logical + "], \"mirrors\": [], \"arrays\": " + arrays + "}]}";
}

const std::string raid5 = R"([{"type": 5, "drives": [0, 1, 2]}])";
const std::string building = R"([{"type": 5, "drives": [0, 1, 2], "state": "build"}])";
const char* const arrayHint = "F4: Drive Information";

class screenRoundTripTest : public mirvaneSession {
protected:
    // The sizes a case goes through before it comes back to 80 x 25.
    static constexpr std::pair<int, int> sizes[] = {{40, 12}, {20, 8}, {132, 43}};

    // The array list's " Array Drive " menu of the first array.
    void toArrayMenu()
    {
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(arrayHint)) << tmux->capture();
        tmux->sendKeys("Home Enter");
        ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
    }
    // From the array menu: Expand, the free disk chosen, up to the Enter
    // that asks the question.
    void toExpandQuestion()
    {
        ASSERT_NO_FATAL_FAILURE(toArrayMenu());
        tmux->sendKeys("x");
        ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
        tmux->sendKeys("a");
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("SCSI-A 3")) << tmux->capture();
        tmux->sendKeys("Space");
    }
    // The pane once it shows `wanted` (compared with clocks masked); the
    // last capture when it does not come to within the bound.
    std::string waitForPane(const std::string& wanted)
    {
        std::string pane;
        static_cast<void>(kzmtest::waitUntil(
            [&] { return masked(pane = tmux->capture()) == masked(wanted); }, configurationReadMs));
        return pane;
    }
    // The pane once two captures in a row agree (clocks masked): a window
    // that keeps its clock running never waits for input.
    std::string restingPane()
    {
        std::string last, pane;
        EXPECT_TRUE(kzmtest::waitUntil(
            [&] {
                pane = tmux->capture();
                const bool same = masked(pane) == masked(last);
                last = pane;
                return same;
            },
            redrawMs))
            << pane;
        return pane;
    }
};

// Each window goes through the sizes and back: cut inside its own frame
// between the title box and the status line where it does not fit (its
// text, bar and times never through the frame, its titles inside the
// corners), and back at the first size every cell as before, its texts,
// titles, hints, preset values and the windows under it included.
TEST_F(screenRoundTripTest, AWindowComesBackAsItWasFromEverySize)
{
    const struct {
        const char* name;
        std::string scenario;  // "" the built-in one
        const char* control;   // run before the console starts, or null
        std::function<void()> reach;  // up to the screen the window opens over
        const char* openKeys;
        const char* shown;     // the window is open once the pane shows it
        const char* marker;    // a text of its own in the part a cut keeps
        bool edgeCovered;      // its owner puts a window over the title box's bottom border
        int firstRow;          // the highest row it may take: its owner's, or the first below the title box
        const char* closeKey;  // null: the test leaves it open
    } cases[] = {
        {"message box", "", nullptr,
         [this] {
             ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
             tmux->sendKeys("Down Down Down Enter");
             ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
             ASSERT_TRUE(tmux->waitFor(arrayHint)) << tmux->capture();
         },
         "End Enter", "No suitable Drives found !", "No suitable", false, 4, "Escape"},
        {"question of two lines", arrayMachine(raid5, ""), nullptr,
         [this] { ASSERT_NO_FATAL_FAILURE(toExpandQuestion()); }, "Enter", "the selected Array Drive ? (Y/N)",
         "Do you really", true, 4, nullptr},
        {"input box with its preset value", "", nullptr,
         [this] {
             ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
             tmux->sendKeys("t");
             ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
         },
         "s", "New Sample Rate (in sec.): 2", "New Sample", false, 4, "Escape"},
        {"parity verify progress", arrayMachine(raid5), "progress time 3600000",
         [this] { ASSERT_NO_FATAL_FAILURE(toArrayMenu()); }, "i", " ESC: Close Window, A: Abort Parity Verify ",
         " Progress", false, 4, "Escape"},
        {"expansion progress", arrayMachine(raid5, ""), "progress time 3600000",
         [this] {
             ASSERT_NO_FATAL_FAILURE(toExpandQuestion());
             tmux->sendKeys("Enter");
             ASSERT_NO_FATAL_FAILURE(dismiss("the selected Array Drive ? (Y/N)", "y"));
             ASSERT_TRUE(tmux->waitFor("Press any key.")) << tmux->capture();
         },
         "x", " Progress Information Pass 1/1 ", " Progress", true, 4, nullptr},
        {"build progress", arrayMachine(building), "progress time 3600000",
         [this] { ASSERT_NO_FATAL_FAILURE(toArrayMenu()); }, "b",
         " Progress Information: Non-destructive Array Build ", " Progress", false, 4, "Escape"},
        {"controller settings", "", nullptr,
         [this] {
             ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
             tmux->sendKeys("c");
             ASSERT_TRUE(tmux->waitFor(" Configure Controller ")) << tmux->capture();
         },
         "Enter", "Chn. SCSI-A: Termination", " Controller Se", true, 3, "Escape"},
        {"a list in front of a menu", "", nullptr,
         [this] {
             ASSERT_NO_FATAL_FAILURE(toHostDriveList(true));
             ASSERT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
             ASSERT_TRUE(tmux->waitFor("Create new Host Drive")) << tmux->capture();
         },
         "End Enter", "SPACE: Select/deselect drive", "Select Phys", false, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controls.clear();
        if (c.control)
            controls.push_back(c.control);
        paneColumns = 80;
        paneRows = 25;
        ASSERT_NO_FATAL_FAILURE(start("", c.scenario));
        ASSERT_NO_FATAL_FAILURE(c.reach());
        const std::string underneath = restingPane();
        tmux->sendKeys(c.openKeys);
        ASSERT_TRUE(tmux->waitFor(c.shown, configurationReadMs)) << tmux->capture();
        const std::string before = restingPane();
        for (const auto& [columns, rows] : sizes) {
            SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
            tmux->resize(columns, rows);
            std::string pane;
            paneFrame box;
            std::string fault;
            const bool whole = kzmtest::waitUntil(
                [&] {
                    pane = tmux->capture();
                    fault = consoleRowsFault(pane, columns, rows, c.edgeCovered);
                    box = frameAround(pane, c.marker, c.firstRow);
                    return fault.empty() && box.fault.empty();
                },
                redrawMs);
            EXPECT_TRUE(whole) << describe(fault + " / " + box.fault, pane);
            EXPECT_GE(box.top, c.firstRow) << describe("below the title box", pane);
            EXPECT_LE(box.bottom, rows - 2) << describe("above the status line", pane);
            EXPECT_LT(box.right, columns) << pane;
        }
        tmux->resize(80, 25);
        const std::string after = waitForPane(before);
        EXPECT_EQ(masked(after), masked(before)) << "back at 80 x 25\n" << after << "\nbefore\n" << before;
        if (c.closeKey) {
            // Keys still work, and what the window covered comes back as it was.
            tmux->sendKeys(c.closeKey);
            ASSERT_TRUE(waitGone(c.shown)) << tmux->capture();
            const std::string closed = waitForPane(underneath);
            EXPECT_EQ(masked(closed), masked(underneath)) << "closed\n" << closed << "\nbefore it opened\n" << underneath;
        }
        TearDown();
    }
}

// A message box opened while the screen is small takes its size from its
// text all the same: cut there inside its frame below the title box, it
// shows all of its text once the screen grows.
TEST_F(screenRoundTripTest, ABoxOpenedOnASmallScreenShowsItsWholeTextOnceItGrows)
{
    const char* const text = "No suitable Drives found !";
    paneColumns = 80;
    paneRows = 25;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
    tmux->sendKeys("Down Down Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor(arrayHint)) << tmux->capture();
    tmux->resize(20, 8);
    ASSERT_TRUE(kzmtest::waitUntil([&] { return consoleRowsFault(tmux->capture(), 20, 8, false).empty(); }, redrawMs))
        << tmux->capture();
    stillPane();
    tmux->sendKeys("End Enter");
    std::string pane;
    paneFrame box;
    EXPECT_TRUE(kzmtest::waitUntil(
        [&] {
            pane = tmux->capture();
            box = frameAround(pane, "No suitable", 4);
            return box.fault.empty() && consoleRowsFault(pane, 20, 8, false).empty();
        },
        redrawMs))
        << describe(box.fault, pane);
    EXPECT_EQ(box.top, 4) << pane;
    tmux->resize(80, 25);
    EXPECT_TRUE(kzmtest::waitUntil(
        [&] {
            pane = tmux->capture();
            box = frameAround(pane, text, 4);
            return box.fault.empty() && consoleRowsFault(pane, 80, 25, false).empty();
        },
        redrawMs))
        << describe(box.fault, pane);
    EXPECT_EQ(box.top, 4) << pane;
    EXPECT_EQ(box.right - box.left - 1, static_cast<int>(std::string(text).size())) << "sized from its text\n" << pane;
    // The box still answers its key.
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(text)) << tmux->capture();
}

}  // namespace
}  // namespace tui::testing
