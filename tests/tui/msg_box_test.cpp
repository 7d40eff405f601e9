// The message box on the in-memory screen.
#include <gtest/gtest.h>

#include "msg_box.h"
#include "screen_fixture.h"

namespace tui::testing {
namespace {

class msgBoxTest : public screenTest {
protected:
    // The box is placed on the whole 80 by 25 screen. TearDown closes any box still open so none
    // carries over into the next case.
    void SetUp() override { useScreen(80, 25); }
    void TearDown() override
    {
        msgBoxClose();
        screenTest::TearDown();
    }
    // Builds a box style from the shadow and centring flags, with a fixed frame and fixed
    // attributes.
    static msgBoxStyle style(int shadow, int centred)
    {
        msgBoxStyle s;
        s.frameStyle = 4;
        s.frameAttr = 0x3E;
        s.fillAttr = 0x37;
        s.textAttr = 0x3F;
        s.shadow = shadow;
        s.centred = centred;
        return s;
    }
};

// Two lines at most 3 wide make a 5 by 4 box, placed at ((80 - 5) / 2, (25 - 4) / 2), which rounds
// down to (37, 10). Centring pads "d" to " d " but "de" to "de ": the odd column goes to the
// right.
TEST_F(msgBoxTest, TwoLinesSitInTheMiddleOfTheScreen)
{
    struct {
        const char* text;
        int centred;
        const char* shown;
    } cases[] = {
        {"abc\nde", 1, "┌───┐\n│abc│\n│de │\n└───┘"},
        {"abc\nd", 1, "┌───┐\n│abc│\n│ d │\n└───┘"},
        {"abc\nd", 0, "┌───┐\n│abc│\n│d  │\n└───┘"},
    };
    for (const auto& c : cases) {
        const msgBoxStyle s = style(0, c.centred);
        ASSERT_EQ(msgBoxOpen(c.text, &s, nullptr), 1);
        EXPECT_EQ(screenText(37, 10, 5, 4), c.shown) << c.text;
        // Cell (38, 11) is the first text cell, drawn in textAttr.
        EXPECT_EQ(mem->attrAt(38, 11), 0x3F);
        msgBoxClose();
        EXPECT_EQ(screenText(37, 10, 5, 4), "     \n     \n     \n     ");
    }
}

TEST_F(msgBoxTest, AFinalLineBreakAddsAnEmptyLine)
{
    const msgBoxStyle s = style(0, 1);
    // "ab\n" splits into "ab" and an empty line, so the box is 4 by 4 at column (80 - 4) / 2 = 38.
    ASSERT_EQ(msgBoxOpen("ab\n", &s, nullptr), 1);
    EXPECT_EQ(screenText(38, 10, 4, 4), "┌──┐\n│ab│\n│  │\n└──┘");
}

TEST_F(msgBoxTest, ATextWiderThanTheScreenIsCut)
{
    const msgBoxStyle s = style(1, 0);
    const std::string wide(100, 'x');
    ASSERT_EQ(msgBoxOpen(wide.c_str(), &s, nullptr), 1);
    // 80 - 2 (frame) - 1 (shadow) = 77 text columns from column 1.
    EXPECT_EQ(mem->text(0, 12, 2), "│x");
    // One text line makes a box of 3 rows starting at row (25 - 3) / 2 = 11, so the text sits on
    // row 12 and the shadow one row lower in the last column.
    EXPECT_EQ(mem->text(77, 12, 2), "x│");
    EXPECT_EQ(mem->attrAt(79, 13), attrShadow);
}

// A box opened on a parent too small for its text keeps the text: cut
// there inside its frame, it shows all of it once laid out with room.
TEST_F(msgBoxTest, ABoxOpenedTooSmallShowsItsWholeTextOnceThereIsRoom)
{
    useScreen(12, 6);
    const frameSpec back{0, 0x07, 0x07, 0x07, '.'};
    window root(rect(0, 0, 12, 6), &back);
    root.show();
    const msgBoxStyle s = style(0, 1);
    // The lines are 13 and 19 wide. Centred across 19, the first starts 3 columns in, and cut to
    // the 10 inner columns it shows "   Error: ".
    ASSERT_EQ(msgBoxOpen("Error: Online\nExpansion aborted !", &s, &root), 1);
    EXPECT_EQ(screenText(0, 1, 12, 4), "┌──────────┐\n│   Error: │\n│Expansion │\n└──────────┘");
    mem->setSize(30, 8);
    root.layoutAnew(30, 8);
    EXPECT_EQ(screenText(0, 1, 22, 4), "┌───────────────────┐.\n"
                                       "│   Error: Online   │.\n"
                                       "│Expansion aborted !│.\n"
                                       "└───────────────────┘.");
    msgBoxClose();  // before its parent goes
}

TEST_F(msgBoxTest, ASecondOpenClosesTheFirstAndFails)
{
    const msgBoxStyle s = style(0, 1);
    ASSERT_EQ(msgBoxOpen("one", &s, nullptr), 1);
    // At most one box is open at a time. A second open closes the first, returns 0 and leaves none
    // open, after which an open succeeds again.
    EXPECT_EQ(msgBoxOpen("two", &s, nullptr), 0);
    EXPECT_EQ(msgBoxIsOpen(), 0);
    EXPECT_EQ(mem->row(12).find("one"), std::string::npos);
    EXPECT_EQ(msgBoxOpen("two", &s, nullptr), 1);
}

TEST_F(msgBoxTest, AParentSmallerThanTheFrameStillGetsABoxOfOneCell)
{
    const frameSpec wanted{0, 0x07, 0x07, 0x07, ' '};
    window parent(rect(2, 2, 2, 2), &wanted);
    parent.show();
    const msgBoxStyle s = style(1, 1);
    // A 2 by 2 parent leaves no room even for a frame, and the open must still succeed and close.
    ASSERT_EQ(msgBoxOpen("hello\nworld", &s, &parent), 1);
    msgBoxClose();
}

TEST_F(msgBoxTest, WaitReturnsOnlyAListedKey)
{
    const msgBoxStyle s = style(0, 1);
    const int yes[] = {'y', 'n', 0};
    const int none[] = {0};
    struct {
        const int* keys;
        std::initializer_list<int> script;
        int result;
    } cases[] = {
        {yes, {'a', keyEnter, 'n'}, 'n'},
        {nullptr, {'a'}, 'a'},
        {none, {'q'}, 'q'},  // a list that accepts nothing takes any key
    };
    for (const auto& c : cases) {
        mem->pushKeys(c.script);
        // msgBoxWait opens the box, reads keys until one is in the 0-terminated list, closes the
        // box and returns that key. A keysLeft of 0 shows it read no further than the key it
        // returned.
        EXPECT_EQ(msgBoxWait("Sure?", &s, c.keys, nullptr), c.result);
        EXPECT_EQ(mem->keysLeft(), 0u);
        EXPECT_EQ(msgBoxIsOpen(), 0);
    }
}

}  // namespace
}  // namespace tui::testing
