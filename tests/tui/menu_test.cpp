// Menus driven by key scripts on the in-memory screen.
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"
#include "tag_menu.h"

namespace tui::testing {
namespace {

// Gives every part of the menu its own attribute value, so an attribute read back from the screen
// shows which part drew that cell. frame selects the frame style; style 4 appears as single lines
// ┌─┐ in the expected screens.
menuStyle menuStyleOf(int frame = 4)
{
    menuStyle s;
    s.frameStyle = frame;
    s.frameAttr = 0x1E;
    s.fillAttr = 0x17;
    s.textAttr = 0x1F;
    s.fillChar = ' ';
    s.selectedAttr = 0x70;
    s.hotKeyAttr = 0x0E;
    s.disabledAttr = 0x18;
    return s;
}

using menuTest = screenTest;

// hotKeyIndex counts from 1 within the stripped text, and 0 means none. "E&xit" becomes "Exit"
// with x at position 2, "&&x&y" becomes "&xy" with y at 3, and "a&&b" has no hot key. Shorter
// texts come back padded with spaces to the widest, four characters here.
TEST_F(menuTest, ItemRecordsKeepHotKeysAndDoubledAmpersands)
{
    menuStyle s = menuStyleOf();
    menu m(point(0, 0), &s, nullptr);
    const char* items[] = {"&Open", "E&xit", "a&&b", "&&x&y", nullptr};
    // The item list ends at nullptr. The second and third arguments are the top and bottom titles,
    // left out here.
    ASSERT_EQ(m.create(items, nullptr, nullptr), 1);
    EXPECT_EQ(m.recordWidth(), 6);
    const int hot[] = {1, 2, 0, 3};
    const char* text[] = {"Open", "Exit", "a&b ", "&xy "};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.hotKeyIndex(i), hot[i]) << i;
        EXPECT_EQ(m.itemText(i), text[i]) << i;
    }
}

TEST_F(menuTest, DrawsItemsSeparatorsTitlesAndHotKeys)
{
    menuStyle s = menuStyleOf();
    menu m(point(0, 0), &s, nullptr);
    // The literal is split after "\xC4" so the hex escape stops there instead of taking in the
    // letters that follow. Items led by "\xC4" or "\xCD" are expected as separator rows of single
    // or double lines, with any text after the lead byte centred in the row.
    const char* items[] = {"&Open file", "E&xit", "\xC4" "ab", "\xCD", "a&&b", nullptr};
    ASSERT_EQ(m.create(items, "Menu", "Esc"), 1);
    ASSERT_EQ(m.show(0), 1);
    // The box is the widest item, "Open file" at 9, plus two frame columns, and the five items
    // plus two frame rows. The titles sit centred in the top and bottom frame rows.
    EXPECT_EQ(screenText(0, 0, 11, 7),
              "┌──Menu───┐\n"
              "│Open file│\n"
              "│Exit     │\n"
              "│───ab────│\n"
              "│═════════│\n"
              "│a&b      │\n"
              "└───Esc───┘");
    EXPECT_EQ(mem->attrAt(1, 1), 0x7E);  // hot key on the selection
    EXPECT_EQ(mem->attrAt(2, 1), 0x70);
    EXPECT_EQ(mem->attrAt(2, 2), 0x1E);  // hot key of a plain item
    EXPECT_EQ(mem->attrAt(1, 2), 0x1F);
    EXPECT_EQ(mem->attrAt(1, 3), 0x1E);  // separators in the frame attribute
    EXPECT_EQ(m.size(), point(11, 7));
}

// A title wider than the items widens the box: the corners and the top row
// stay whole around it, and the items are filled to the new width.
TEST_F(menuTest, TitleWiderThanTheItemsWidensTheBox)
{
    menuStyle s = menuStyleOf();
    menu m(point(0, 0), &s, nullptr);
    const char* items[] = {"RAID &0", "\xC4", nullptr};
    ASSERT_EQ(m.create(items, " Choose Type ", nullptr), 1);
    // A start of -1 names no item, yet show still draws the menu and reports success.
    ASSERT_EQ(m.show(-1), 1);
    EXPECT_EQ(screenText(0, 0, 15, 4),
              "┌ Choose Type ┐\n"
              "│RAID 0       │\n"
              "│─────────────│\n"
              "└─────────────┘");
    EXPECT_EQ(m.size(), point(15, 4));
}

// One key script: the start item given to show, the keys fed to key one at a time, what each call
// must return, and the current item once all keys are fed.
struct scriptCase {
    const char* name;
    int start;
    std::vector<int> keys;
    std::vector<int> results;
    int current;
};

TEST_F(menuTest, KeysMoveSelectAndChoose)
{
    const char* items[] = {"&Open", "E&xit", "\xC4", "&Save", "a&&b", "&&Copy &Quit", nullptr};
    // In these items, 2 is a separator, 4 has no hot key and 5 takes q. key returns the chosen
    // item index, -1 on escape and -2 while nothing is decided. Up and Down pass over the
    // separator and wrap at both ends, and a start on the separator moves forward to item 3.
    const scriptCase cases[] = {
        {"hot key", 0, {'x'}, {1}, 1},
        {"upper-case hot key", 0, {'X'}, {1}, 1},
        {"hot key after &&", 0, {'q'}, {5}, 5},
        {"no such hot key", 3, {'z', '&'}, {-2, -2}, 3},
        {"down skips separator", 0, {keyDown, keyDown}, {-2, -2}, 3},
        {"up skips separator", 3, {keyUp}, {-2}, 1},
        {"up wraps to last", 0, {keyUp}, {-2}, 5},
        {"down wraps to first", 5, {keyDown}, {-2}, 0},
        {"enter", 4, {keyEnter}, {4}, 4},
        {"escape", 1, {keyEsc}, {-1}, 1},
        {"other keys decide nothing", 1, {keyHome, keyF(1), 514}, {-2, -2, -2}, 1},
        {"start on a separator", 2, {}, {}, 3},
    };
    for (const scriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        menuStyle s = menuStyleOf();
        menu m(point(2, 1), &s, nullptr);
        ASSERT_EQ(m.create(items, nullptr, nullptr), 1);
        ASSERT_EQ(m.show(c.start), 1);
        std::vector<int> got;
        for (int k : c.keys)
            got.push_back(m.key(k));
        EXPECT_EQ(got, c.results);
        EXPECT_EQ(m.current(), c.current);
    }
}

TEST_F(menuTest, RunReadsKeysUntilADecision)
{
    menuStyle s = menuStyleOf();
    menu m(point(0, 0), &s, nullptr);
    const char* items[] = {"&One", "&Two", "T&hree", nullptr};
    m.create(items, nullptr, nullptr);
    // run shows the menu from the given start and feeds keys until key decides. Two Downs reach
    // item 2, 'z' matches no hot key and changes nothing, and Enter chooses 2. Item 2 stays
    // highlighted on row 3, below the top frame row.
    mem->pushKeys({keyDown, keyDown, 'z', keyEnter});
    EXPECT_EQ(m.run(0), 2);
    EXPECT_EQ(mem->attrAt(1, 3), 0x70);
    mem->pushKeys({27});
    EXPECT_EQ(m.run(1), -1);
}

TEST_F(menuTest, MenuWithNothingSelectable)
{
    menuStyle s = menuStyleOf();
    menu m(point(0, 0), &s, nullptr);
    const char* items[] = {"\xC4", "\xCD" "x", nullptr};
    m.create(items, nullptr, nullptr);
    // With only separators, showing still succeeds but leaves no current item, and Enter answers
    // -1 just as escape does.
    EXPECT_EQ(m.show(0), 1);
    EXPECT_EQ(m.current(), -1);
    EXPECT_EQ(m.key(keyEnter), -1);
    // run reports the lack of a selectable item with its own code rather than -1.
    EXPECT_EQ(m.run(0), menuNothingSelectable);
    menu empty(point(0, 0), &s, nullptr);
    EXPECT_EQ(empty.run(0), menuShowFailed);  // never created
}

TEST_F(menuTest, FrameChangesRedrawFrameAndTitlesAndShadowAddsACell)
{
    menuStyle s = menuStyleOf();
    // The shadow adds one column and one row to the size, and the cell right of the box on row 1
    // takes the shadow attribute.
    s.shadow = 1;
    menu m(point(0, 0), &s, nullptr);
    const char* items[] = {"&Open", "E&xit", nullptr};
    ASSERT_EQ(m.create(items, "M", "E"), 1);
    ASSERT_EQ(m.show(0), 1);
    EXPECT_EQ(m.size(), point(7, 5));  // 6 x 4 and the shadow
    EXPECT_EQ(mem->attrAt(6, 1), attrShadow);
    // Frame style and attribute changes on a shown menu redraw at once, without another show.
    m.setFrameStyle(5);
    m.setFrameAttr(0x1C);
    EXPECT_EQ(screenText(0, 0, 6, 4),
              "╔═M══╗\n"
              "║Open║\n"
              "║Exit║\n"
              "╚═E══╝");
    EXPECT_EQ(mem->attrAt(0, 0), 0x1C);
    EXPECT_EQ(mem->attrAt(2, 0), 0x1C);  // title
    EXPECT_EQ(mem->attrAt(1, 1), 0x7E);  // items stay as they were
}

// Builds a tagMenu whose items answer with the ids in the parallel ids array, with -1 for the
// separator. The base SetUp runs first so the fixture's screen is ready before the menu is
// created.
class tagMenuTest : public screenTest {
protected:
    void SetUp() override
    {
        screenTest::SetUp();
        m.create(items, ids, "T", "B");
    }
    // Members are initialised in declaration order, so items, ids and s exist before m is
    // constructed with &s. Declaring m above them would hand it an unbuilt style.
    const char* items[6] = {"&Open", "E&xit", "\xC4", "&Save", "&Load", nullptr};
    const int ids[5] = {10, 20, -1, 30, 40};
    menuStyle s = menuStyleOf();
    tagMenu m{point(1, 1), &s, nullptr};
};

TEST_F(tagMenuTest, KeysAnswerWithIds)
{
    // showAt takes an id rather than an index: id 30 selects index 3. key then answers with ids,
    // so Enter gives 30 and the hot key x gives 20.
    m.showAt(30);
    EXPECT_EQ(m.current(), 3);
    EXPECT_EQ(m.key(keyEnter), 30);
    EXPECT_EQ(m.key('x'), 20);
    EXPECT_EQ(m.key(keyDown), -2);
    EXPECT_EQ(m.key(keyEsc), -1);
    // An unknown id falls back to index 0. From there Up wraps to Load, and run(10) returns its
    // id, 40.
    m.showAt(99);
    EXPECT_EQ(m.current(), 0);
    mem->pushKeys({keyUp, keyEnter});
    EXPECT_EQ(m.run(10), 40);
}

TEST_F(tagMenuTest, DisabledItemsAreSkippedAndGreyed)
{
    m.showAt(20);
    m.disable(30);
    EXPECT_EQ(m.isEnabled(30), 0);
    EXPECT_EQ(m.isEnabled(-1), 0);
    EXPECT_EQ(m.isEnabled(77), 0);
    // With Exit current and Save disabled, Down passes the separator at index 2 and the disabled
    // index 3 to reach 4. isEnabled gives 0 for a disabled id, for the separator id -1 and for an
    // id not in the menu.
    EXPECT_EQ(m.key(keyDown), -2);
    EXPECT_EQ(m.current(), 4);
    EXPECT_EQ(m.key('s'), -2);  // hot keys of disabled items do nothing
    m.paint();
    // The menu stands at (1,1), so screen row 5 is item 3 past the top frame row, and column 2 is
    // its first letter.
    EXPECT_EQ(mem->attrAt(2, 5), 0x18);
    EXPECT_EQ(mem->attrAt(2, 5 - 1), 0x1E);  // separator
    m.disable(40);                           // the selection leaves it
    // Disabling the current item moves the selection forward, wrapping from 4 to 0.
    EXPECT_EQ(m.current(), 0);
    m.enable(30);
    EXPECT_EQ(m.key('s'), 30);
}

// With every id disabled there is no current item, and Enter answers -1.
TEST_F(tagMenuTest, NoSelectableItemMeansNoCurrent)
{
    for (int id : {10, 20, 30, 40})
        m.disable(id);
    m.show();
    EXPECT_EQ(m.current(), -1);
    EXPECT_EQ(m.key(keyEnter), -1);
}

TEST_F(tagMenuTest, HidingAndShowingItemsOfAShownMenuKeepsAWholeFrame)
{
    // The parent fills with dots, so rows that a shrinking menu gives up show as restored
    // background.
    frameSpec back;
    back.fillChar = '.';
    window root(rect(0, 0, 10, 9), &back);
    root.show();
    tagMenu inside(point(1, 1), &s, &root);
    inside.create(items, ids, "T", "B");
    inside.showAt(20);
    EXPECT_EQ(screenText(0, 0, 10, 8),
              "..........\n"
              ".┌─T──┐...\n"
              ".│Open│...\n"
              ".│Exit│...\n"
              ".│────│...\n"
              ".│Save│...\n"
              ".│Load│...\n"
              ".└─B──┘...");
    // Hiding the current item, Exit, drops its row and shrinks the box from 7 rows to 6. The
    // selection moves forward past the separator to index 3, so current keeps counting positions
    // in the full item list.
    inside.hideItem(20);
    EXPECT_EQ(inside.current(), 3);
    EXPECT_EQ(inside.size(), point(6, 6));
    EXPECT_EQ(screenText(0, 0, 10, 8),
              "..........\n"
              ".┌─T──┐...\n"
              ".│Open│...\n"
              ".│────│...\n"
              ".│Save│...\n"
              ".│Load│...\n"
              ".└─B──┘...\n"
              "..........");
    EXPECT_EQ(inside.key('x'), -2);
    // With a second argument of 0, a hidden id is not found. With 1, hidden items count and Exit
    // is found at 1.
    EXPECT_EQ(inside.indexOf(20, 0), -1);
    EXPECT_EQ(inside.indexOf(20, 1), 1);
    inside.hideItem(-1);  // separators refuse
    EXPECT_EQ(inside.size(), point(6, 6));
    // Showing the item again restores the full box and its hot key.
    inside.showItem(20);
    EXPECT_EQ(screenText(0, 0, 10, 8),
              "..........\n"
              ".┌─T──┐...\n"
              ".│Open│...\n"
              ".│Exit│...\n"
              ".│────│...\n"
              ".│Save│...\n"
              ".│Load│...\n"
              ".└─B──┘...");
    EXPECT_EQ(inside.key('x'), 20);
}

}  // namespace
}  // namespace tui::testing
