// Scrolling lists driven by key scripts on the in-memory screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame_of.h"
#include "headline_roll.h"
#include "screen_fixture.h"
#include "str_printf.h"

namespace tui::testing {
namespace {

// width is the number of text columns, so the frame makes the box 10 wide; visible is the number
// of lines shown at once.
rollStyle rollStyleOf(int lines, int frame = 4)
{
    rollStyle s;
    s.frameStyle = frame;
    s.frameAttr = 0x1E;
    s.fillAttr = 0x17;
    s.textAttr = 0x1F;
    s.fillChar = ' ';
    s.selectedAttr = 0x70;
    s.width = 8;
    s.visible = lines;
    return s;
}

// Line texts "line N", kept alive for the list.
class lineTexts {
public:
    explicit lineTexts(int n)
    {
        for (int i = 0; i < n; ++i)
            texts_.push_back(formatText("line %d", i));
    }
    // The texts are owned here so the pointers handed out stay valid. The lambda captures this, so
    // the lineTexts must outlive any roll that uses it.
    lineTextFunction function()
    {
        return [this](int i) { return texts_[i].c_str(); };
    }

private:
    std::vector<std::string> texts_;
};

using rollTest = screenTest;

struct pageCase {
    const char* name;
    int count;
    int start;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> topAndCurrent;  // after each key
};

TEST_F(rollTest, KeysMoveTheCurrentLineAndScroll)
{
    // With 10 of 25 lines visible, the top stops at 15. Page Down moves top and current by 10,
    // from (0, 3) to (10, 13), then the top clamps at 15 while current reaches 23 and finally the
    // last line, 24. Home and End go to the first and last line of the page, not of the list, and
    // nothing wraps. Of the escape keys, Left and Home reach the last line and Up and Right reach
    // the first.
    const pageCase cases[] = {
        {"page down", 25, 3, {keyPageDown, keyPageDown, keyPageDown}, {{10, 13}, {15, 23}, {15, 24}}},
        {"page up", 25, 24, {keyUp, keyUp, keyUp, keyUp, keyPageUp, keyPageUp, keyPageUp},
         {{15, 23}, {15, 22}, {15, 21}, {15, 20}, {5, 10}, {0, 0}, {0, 0}}},
        {"home and end", 25, 24, {keyHome, keyEnd, keyHome}, {{15, 15}, {15, 24}, {15, 15}}},
        {"no wrap-around", 25, 0, {keyUp, keyEnd, keyDown, keyDown}, {{0, 0}, {0, 9}, {1, 10}, {2, 11}}},
        {"last line stays", 25, 24, {keyDown}, {{15, 24}}},
        {"escape arrows", 25, 12, {keyEscLeft, keyEscUp, keyEscHome, keyEscRight},
         {{15, 24}, {0, 0}, {15, 24}, {0, 0}}},
        {"fewer lines than the window", 5, 0, {keyPageDown, keyEnd, keyHome, keyPageUp, keyEscHome},
         {{0, 4}, {0, 4}, {0, 0}, {0, 0}, {0, 4}}},
    };
    for (const pageCase& c : cases) {
        SCOPED_TRACE(c.name);
        rollStyle s = rollStyleOf(10);
        lineTexts texts(c.count);
        roll r(point(0, 0), &s, nullptr);
        ASSERT_EQ(r.open(c.count, texts.function(), nullptr, nullptr), 1);
        ASSERT_EQ(r.showAt(c.start), 1);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Moving keys never decide, so each call returns -2.
            EXPECT_EQ(r.key(c.keys[i]), -2);
            EXPECT_EQ(std::make_pair(r.top(), r.current()), c.topAndCurrent[i]) << "key " << i;
        }
    }
}

TEST_F(rollTest, SetCurrentClampsAndScrollsIntoView)
{
    rollStyle s = rollStyleOf(10);
    lineTexts texts(25);
    roll r(point(0, 0), &s, nullptr);
    r.open(25, texts.function(), nullptr, nullptr);
    // setCurrent clamps to the line range and scrolls the line into view, so 24 gives top 15. It
    // works without a prior show.
    r.setCurrent(-5);
    EXPECT_EQ(r.current(), 0);
    r.setCurrent(99);
    EXPECT_EQ(r.current(), 24);
    EXPECT_EQ(r.top(), 15);
    // Enter returns the current line, escape returns -1, and any other key returns -2.
    EXPECT_EQ(r.key(keyEnter), 24);
    EXPECT_EQ(r.key(keyEsc), -1);
    EXPECT_EQ(r.key('a'), -2);
}

TEST_F(rollTest, ScrollMarkersInBothModes)
{
    // Mode 0 puts ↑ in the top frame row when lines lie above the page and ↓ in the bottom row
    // when lines lie below, leaving the frame bare otherwise. Mode 1 shows ■ where mode 0 would
    // show nothing.
    const struct {
        int count, start, mode;
        const char* top;
        const char* bottom;
    } cases[] = {
        {25, 0, 0, "┌────────┐", "└↓───────┘"}, {25, 12, 0, "┌↑───────┐", "└↓───────┘"},
        {25, 24, 0, "┌↑───────┐", "└────────┘"}, {5, 0, 0, "┌────────┐", "└────────┘"},
        {25, 0, 1, "┌■───────┐", "└↓───────┘"}, {25, 24, 1, "┌↑───────┐", "└■───────┘"},
        {5, 0, 1, "┌■───────┐", "└■───────┘"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " lines from " << c.start << " mode " << c.mode);
        rollStyle s = rollStyleOf(10);
        lineTexts texts(c.count);
        roll r(point(0, 0), &s, nullptr);
        r.open(c.count, texts.function(), nullptr, nullptr);
        r.setMarkerMode(c.mode);
        r.showAt(c.start);
        EXPECT_EQ(screenText(0, 0, 10, 1), c.top);
        // The bottom frame row is row 11: one top frame row plus 10 lines.
        EXPECT_EQ(screenText(0, 11, 10, 1), c.bottom);
    }
}

TEST_F(rollTest, PaintsTheVisibleLinesWithTheSelection)
{
    rollStyle s = rollStyleOf(4);
    lineTexts texts(6);
    roll r(point(1, 0), &s, nullptr);
    r.open(6, texts.function(), "List", "Keys");
    mem->pushKeys({keyDown, keyDown, keyDown, keyDown, keyEnter});
    // Four Downs from 0 with 4 lines visible leave current at 4 and the top at 1, and Enter
    // returns 4.
    EXPECT_EQ(r.run(0), 4);
    EXPECT_EQ(screenText(1, 0, 10, 6),
              "┌↑─List──┐\n"
              "│line 1  │\n"
              "│line 2  │\n"
              "│line 3  │\n"
              "│line 4  │\n"
              "└↓─Keys──┘");
    EXPECT_EQ(mem->attrAt(2, 4), 0x70);
    EXPECT_EQ(mem->attrAt(2, 3), 0x1F);
    mem->pushKeys({keyEsc});
    EXPECT_EQ(r.run(2), -1);
}

TEST_F(rollTest, FrameChangesKeepTitlesAndMarkers)
{
    rollStyle s = rollStyleOf(3);
    lineTexts texts(6);
    roll r(point(0, 0), &s, nullptr);
    r.open(6, texts.function(), "L", nullptr);
    r.showAt(4);
    r.setFrameStyle(5);
    r.setFrameAttr(0x1C);
    EXPECT_EQ(screenText(0, 0, 10, 5),
              "╔↑══L════╗\n"
              "║line 2  ║\n"
              "║line 3  ║\n"
              "║line 4  ║\n"
              "╚↓═══════╝");
    EXPECT_EQ(mem->attrAt(1, 0), 0x1C);
    EXPECT_EQ(mem->attrAt(9, 4), 0x1C);
}

TEST_F(rollTest, MissingLineTextShowsAnEmptyLine)
{
    rollStyle s = rollStyleOf(3);
    roll r(point(0, 0), &s, nullptr);
    // A null text from the line function draws a blank line, and longer texts are cut at the 8
    // text columns.
    r.open(3, [](int i) { return i == 1 ? nullptr : "a long line of text"; }, nullptr, nullptr);
    r.showAt(0);
    EXPECT_EQ(screenText(1, 1, 8, 3), "a long l\n        \na long l");
}

TEST_F(rollTest, AnEmptyListClearsItsAreaAndShowsABareFrame)
{
    rollStyle s = rollStyleOf(3);
    lineTexts texts(3);
    roll r(point(0, 0), &s, nullptr);
    r.open(3, texts.function(), nullptr, nullptr);
    r.showAt(0);
    EXPECT_EQ(screenText(1, 1, 8, 1), "line 0  ");
    // Reopening with no lines clears the old ones. After that, Enter and Down both return -2 and
    // current stays 0.
    r.open(0, texts.function(), "Empty", nullptr);
    r.show();
    EXPECT_EQ(screenText(0, 0, 10, 5),
              "┌────────┐\n"
              "│        │\n"
              "│        │\n"
              "│        │\n"
              "└────────┘");
    EXPECT_EQ(r.key(keyEnter), -2);
    EXPECT_EQ(r.key(keyDown), -2);
    EXPECT_EQ(r.current(), 0);
}

TEST_F(rollTest, HeadLinesStayAboveTheScrollingLines)
{
    const struct {
        int mode;
        const char* text;
    } cases[] = {
        {0, "┌↑───────┐\n│Name    │\n│line 2  │\n│line 3  │\n└↓───────┘"},
        {1, "┌↑───────┐\n│  Name  │\n│line 2  │\n│line 3  │\n└↓───────┘"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        headlineRollStyle s;
        // The cast assigns only the rollStyle part, leaving the head line fields to be set below.
        static_cast<rollStyle&>(s) = rollStyleOf(2);
        s.headCount = 1;
        s.headAttr = 0x1B;
        s.headMode = c.mode;
        lineTexts texts(5);
        const char* heads[] = {"Name", nullptr};
        headlineRoll r(point(0, 0), &s, nullptr);
        ASSERT_EQ(r.open(5, texts.function(), heads, nullptr, nullptr), 1);
        r.showAt(3);
        EXPECT_EQ(screenText(0, 0, 10, 5), c.text);
        EXPECT_EQ(mem->attrAt(3, 1), 0x1B);
        r.open(0, texts.function(), heads, nullptr, nullptr);  // head lines outlive the lines
        r.show();
        EXPECT_EQ(screenText(0, 0, 10, 3), c.mode ? "┌────────┐\n│  Name  │\n│        │" : "┌────────┐\n│Name    │\n│        │");
    }
}

// A list its parent's new size cuts takes the cut window as its page: the
// frame, head line, markers and lines drawn whole inside it (a title cut to
// fit between the corners, the marker over its first letter), its last
// lines reached by the keys; a size with room again gives its own page back.
TEST_F(rollTest, AListCutByANewSizeTakesTheCutPageAndItsOwnBack)
{
    useScreen(20, 14);
    frameSpec back = frameOf(0);
    window root(rect(0, 0, 20, 14), &back);
    root.show();
    headlineRollStyle s;
    static_cast<rollStyle&>(s) = rollStyleOf(10);
    s.shadow = 1;
    s.headCount = 1;
    lineTexts texts(25);
    const char* heads[] = {"Name", nullptr};
    headlineRoll r(point(2, 1), &s, &root);
    ASSERT_EQ(r.open(25, texts.function(), heads, "Numbered lines", nullptr), 1);
    ASSERT_EQ(r.showAt(24), 1);
    const std::string before = screenText(0, 0, 20, 14);

    mem->setSize(10, 8);
    root.layoutAnew(10, 8);
    // At 10 by 8 the box is cut to 9 by 7 from (0, 0), leaving room for 4 lines, and the page ends
    // at the current line, 24.
    EXPECT_EQ(screenText(0, 0, 9, 7),
              "┌↑umbere┐\n│Name   │\n│line 21│\n│line 22│\n│line 23│\n│line 24│\n└───────┘");
    r.key(keyEscRight);
    r.paint();
    EXPECT_EQ(screenText(0, 0, 9, 7),
              "┌─umbere┐\n│Name   │\n│line 0 │\n│line 1 │\n│line 2 │\n│line 3 │\n└↓──────┘");
    r.key(keyEscHome);
    r.paint();

    mem->setSize(20, 14);
    root.layoutAnew(20, 14);
    EXPECT_EQ(screenText(0, 0, 20, 14), before);
}

}  // namespace
}  // namespace tui::testing
