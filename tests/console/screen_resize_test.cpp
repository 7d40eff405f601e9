// mirvane in tmux when the terminal changes its size with a window open:
// the screen is laid out again for the new size, and once the window is
// closed it is the screen a console started at that size shows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mirvane_session.h"

namespace tui::testing {
namespace {

// A box on a pane: the rows and columns of its corners, and what is not
// whole about its frame ("" when it is).
struct paneBox {
    int top = -1, left = -1, bottom = -1, right = -1;
    std::string fault;
    // Its cells between the side borders on row y, trailing blanks cut, at
    // most `width` of them.
    std::string inside(const std::string& pane, int y, int width = 1000) const
    {
        const std::vector<std::string> cells = paneCells(paneLine(pane, y));
        std::string text;
        for (int x = left + 1; x < right && x < left + 1 + width && x < static_cast<int>(cells.size()); ++x)
            text += cells[x];
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

// The box whose top border shows the title. Its frame is whole when its
// four corners stand, both side borders run down every row between, and
// the bottom border runs from corner to corner: a scroll marker next to the
// left one, a hint only with border on both sides of it.
paneBox boxWithTitle(const std::string& pane, const std::string& title)
{
    paneBox box;
    for (int y = 0; box.top < 0 && !paneLine(pane, y).empty(); ++y) {
        const std::string line = paneLine(pane, y);
        const size_t at = line.find(title);
        if (at == std::string::npos)
            continue;
        const std::vector<std::string> cells = paneCells(line);
        const int titleAt = static_cast<int>(paneCells(line.substr(0, at)).size());
        box.top = y;
        for (int x = titleAt; x >= 0 && box.left < 0; --x)
            box.left = cells[x] == "┌" ? x : -1;
        for (int x = titleAt; x < static_cast<int>(cells.size()) && box.right < 0; ++x)
            box.right = cells[x] == "┐" ? x : -1;
    }
    if (box.top < 0 || box.left < 0 || box.right < 0) {
        box.fault = "no top border with both corners around \"" + title + "\"";
        return box;
    }
    for (int y = box.top + 1; !paneLine(pane, y).empty(); ++y) {
        const std::vector<std::string> cells = paneCells(paneLine(pane, y));
        const auto at = [&](int x) { return x < static_cast<int>(cells.size()) ? cells[x] : std::string(); };
        if (at(box.left) == "└") {
            box.bottom = y;
            int firstText = -1, lastText = -1;
            for (int x = box.left + 2; x < box.right; ++x)
                if (at(x) != "─") {
                    firstText = firstText < 0 ? x : firstText;
                    lastText = x;
                }
            const std::string marker = at(box.left + 1);
            if ((marker != "─" && marker != "↓") ||
                (firstText >= 0 && (firstText <= box.left + 2 || lastText >= box.right - 1)))
                box.fault = "the bottom border is broken";
            if (at(box.right) != "┘")
                box.fault = "no bottom right corner";
            return box;
        }
        if (at(box.left) != "│" || at(box.right) != "│") {
            box.fault = "a side border is missing on row " + std::to_string(y);
            return box;
        }
    }
    box.fault = "no bottom border";
    return box;
}

class screenResizeTest : public mirvaneSession {
protected:
    // The first controller's main menu in a console started at the size,
    // once at rest (each size is started once).
    std::string mainMenuAt(int columns, int rows)
    {
        const auto key = std::make_pair(columns, rows);
        const auto known = references.find(key);
        if (known != references.end())
            return known->second;
        paneColumns = columns;
        paneRows = rows;
        start();
        toMainMenu();
        std::string pane = stillPane();
        quitFromMainMenu();
        return references[key] = pane;
    }
    // ESC from the main menu to the list, and the quit question answered Y.
    void quitFromMainMenu()
    {
        tmux->sendKeys("Escape");
        ASSERT_TRUE(tmux->waitFor(" Select Controller ")) << tmux->capture();
        quitFromList();
    }

    std::map<std::pair<int, int>, std::string> references;
    const std::string saveQuestion = "Do you want to save the information file ? (Y/N)";
};

TEST_F(screenResizeTest, AWindowOpenThroughAResizeLeavesTheScreenOfTheNewSize)
{
    const struct {
        const char* name;
        int fromColumns, fromRows, toColumns, toRows;
        const char* openKey;
        const char* title;    // the window's title, shown while it is open
        const char* insideIt; // a text of its own that nothing may cover
    } cases[] = {
        {"disk list grown", 80, 25, 120, 40, "d", " Hard Disk Information ", " Chn    ID  Vendor  Product"},
        {"disk list shrunk", 120, 40, 80, 25, "d", " Hard Disk Information ", " Chn    ID  Vendor  Product"},
        {"report view grown", 80, 25, 120, 40, "s", " View Information ", "Mirvane"},
        {"report view shrunk", 120, 40, 80, 25, "s", " View Information ", "Mirvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = mainMenuAt(c.toColumns, c.toRows);
        paneColumns = c.fromColumns;
        paneRows = c.fromRows;
        start();
        toMainMenu();
        tmux->sendKeys(c.openKey);
        ASSERT_TRUE(tmux->waitFor(c.title, configurationReadMs)) << tmux->capture();
        stillPane();

        tmux->resize(c.toColumns, c.toRows);
        ASSERT_TRUE(rowStarts(c.toRows - 1, paneLine(reference, c.toRows - 1)))
            << "the status line fitted to the new width and not covered\n" << tmux->capture();
        std::string pane = stillPane();
        EXPECT_EQ(paneLine(pane, c.toRows - 1), paneLine(reference, c.toRows - 1)) << pane;
        EXPECT_NE(pane.find(c.title), std::string::npos) << "the window stays open\n" << pane;
        EXPECT_NE(pane.find(c.insideIt), std::string::npos) << "the window is drawn on top\n" << pane;
        EXPECT_EQ(boxWithTitle(pane, c.title).fault, "") << pane;

        tmux->sendKeys("Escape");
        ASSERT_TRUE(waitGone(c.title)) << tmux->capture();
        if (std::string(c.openKey) == "s")
            dismiss(saveQuestion, "n");
        ASSERT_TRUE(tmux->waitFor(" Express Setup ")) << tmux->capture();
        pane = stillPane();
        EXPECT_EQ(pane, reference) << "after the resize\n" << pane << "\nstarted at the size\n" << reference;
        quitFromMainMenu();
    }
}

// A list larger than a smaller screen is cut to it: its frame whole, below
// the title box as one opened there, its last lines reached inside the
// frame; once the screen grows back it shows as before the shrink.
TEST_F(screenResizeTest, AListCutByASmallerScreenStaysWholeAndGetsItsOwnSizeBack)
{
    const struct {
        const char* name;
        int toColumns, toRows;
        bool report;  // the report view of the main menu, else the controller list
        const char* title;
    } cases[] = {
        {"report view", 80, 25, true, " View Information "},
        {"controller list", 60, 20, false, " Select Controller "},
    };
    constexpr int pages = 40;  // more than either list has at any of the sizes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = mainMenuAt(c.toColumns, c.toRows);
        paneColumns = 120;
        paneRows = 40;
        start();
        if (c.report) {
            toMainMenu();
            tmux->sendKeys("s");
            ASSERT_TRUE(tmux->waitFor(c.title, configurationReadMs)) << tmux->capture();
        } else {
            toList();
        }
        // The last line, as the list shows it at its end.
        tmux->repeatKey("NPage", pages);
        std::string pane = stillPane();
        paneBox box = boxWithTitle(pane, c.title);
        ASSERT_EQ(box.fault, "") << pane;
        const paneBox wide = box;
        const std::string atEnd = pane;
        tmux->repeatKey("PPage", pages);
        const std::string before = stillPane();

        tmux->resize(c.toColumns, c.toRows);
        ASSERT_TRUE(kzmtest::waitUntil([&] { return boxWithTitle(tmux->capture(), c.title).fault.empty(); },
                                       redrawMs))
            << tmux->capture();
        pane = stillPane();
        box = boxWithTitle(pane, c.title);
        EXPECT_EQ(box.fault, "") << pane;
        EXPECT_LT(box.right, c.toColumns) << pane;
        EXPECT_LT(box.bottom, c.toRows - 1) << "above the status line\n" << pane;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(paneLine(pane, y), paneLine(reference, y)) << "the title box, row " << y << "\n" << pane;
        tmux->repeatKey("NPage", pages);
        pane = stillPane();
        box = boxWithTitle(pane, c.title);
        EXPECT_EQ(box.fault, "") << pane;
        EXPECT_EQ(paneLine(pane, box.bottom).find("↓"), std::string::npos) << "the end reached\n" << pane;
        EXPECT_EQ(box.inside(pane, box.bottom - 1),
                  wide.inside(atEnd, wide.bottom - 1, box.right - box.left - 1))
            << "the last line inside the frame\n" << pane;

        tmux->repeatKey("PPage", pages);
        stillPane();
        tmux->resize(120, 40);
        ASSERT_TRUE(rowStarts(39, paneLine(before, 39))) << tmux->capture();
        pane = stillPane();
        EXPECT_EQ(pane, before) << "grown back\n" << pane << "\nbefore the shrink\n" << before;

        if (c.report) {
            tmux->sendKeys("Escape");
            ASSERT_TRUE(waitGone(c.title)) << tmux->capture();
            dismiss(saveQuestion, "n");
            ASSERT_TRUE(tmux->waitFor(" Express Setup ")) << tmux->capture();
            quitFromMainMenu();
        } else {
            quitFromList();
        }
    }
}

// A statistics window open through a resize takes the screen's new width
// and height, as one opened at that size, its bars placed anew; once it is
// closed the screen is the statistics menu of a console started at the size.
TEST_F(screenResizeTest, AStatisticsWindowTakesTheNewSize)
{
    const struct {
        const char* name;
        int fromColumns, fromRows, toColumns, toRows;
        const char* openKey;
        const char* title;
    } cases[] = {
        {"physical drives grown", 80, 25, 120, 40, "p", "Physical Drive Statistics"},
        {"physical drives shrunk", 120, 40, 80, 25, "p", "Physical Drive Statistics"},
        {"cache grown", 80, 25, 120, 40, "c", "Cache statistics"},
    };
    const std::string open = "Samples:";  // the status line of an open window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A console started at the new size: the window's frame rows there,
        // and the statistics menu once the window is closed.
        paneColumns = c.toColumns;
        paneRows = c.toRows;
        start();
        toMainMenu();
        tmux->sendKeys("t");
        ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
        const std::string menu = stillPane();
        tmux->sendKeys(c.openKey);
        ASSERT_TRUE(tmux->waitFor(open)) << tmux->capture();
        const std::string fresh = stillPane();
        tmux->sendKeys("Escape");
        ASSERT_TRUE(waitGone(open)) << tmux->capture();
        tmux->sendKeys("Escape");
        quitFromMainMenu();

        paneColumns = c.fromColumns;
        paneRows = c.fromRows;
        start();
        toMainMenu();
        tmux->sendKeys("t");
        ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
        tmux->sendKeys(c.openKey);
        ASSERT_TRUE(tmux->waitFor(open)) << tmux->capture();
        stillPane();
        tmux->resize(c.toColumns, c.toRows);
        // The title centred on the new width and the rows of the scales (rows
        // without sampled figures) as a fresh window's, with no shade beside
        // them.
        ASSERT_TRUE(rowStarts(4, paneLine(fresh, 4))) << tmux->capture();
        const std::string pane = stillPane();
        EXPECT_NE(paneLine(pane, 4).find(c.title), std::string::npos) << pane;
        for (int row : {4, 5, c.toRows - 6}) {
            EXPECT_EQ(paneLine(pane, row), paneLine(fresh, row)) << "row " << row << "\n" << pane;
        }
        tmux->sendKeys("Escape");
        ASSERT_TRUE(waitGone(open)) << tmux->capture();
        EXPECT_EQ(stillPane(), menu) << "after the resize\n" << tmux->capture() << "\nstarted at the size\n" << menu;
        tmux->sendKeys("Escape");
        quitFromMainMenu();
    }
}

// The main menu's status line names the machine in full where it fits and
// cuts it with ".." where it does not; it is fitted again after each resize.
TEST_F(screenResizeTest, TheStatusLineIsFittedAgainAtEachSize)
{
    const std::string wide = paneLine(mainMenuAt(120, 40), 39);
    const std::string narrow = paneLine(mainMenuAt(60, 25), 24);
    paneColumns = 120;
    paneRows = 40;
    start();
    toMainMenu();
    const struct {
        int columns, rows;
        const std::string& status;
    } steps[] = {{60, 25, narrow}, {120, 40, wide}};
    for (const auto& s : steps) {
        tmux->resize(s.columns, s.rows);
        EXPECT_TRUE(rowStarts(s.rows - 1, s.status)) << s.status << "\n" << tmux->capture();
        EXPECT_EQ(paneLine(stillPane(), s.rows - 1), s.status);
    }
    quitFromMainMenu();
}

}  // namespace
}  // namespace tui::testing
