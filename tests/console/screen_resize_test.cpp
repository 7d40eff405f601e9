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
};

TEST_F(screenResizeTest, AWindowOpenThroughAResizeLeavesTheScreenOfTheNewSize)
{
    const std::string saveQuestion = "Do you want to save the information file ? (Y/N)";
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
        const std::string titleRow = lineWith(c.title);
        EXPECT_NE(titleRow.find("┐"), std::string::npos) << "the window keeps its right edge\n" << pane;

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
