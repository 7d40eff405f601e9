// Windows on the in-memory screen: frames, drawing, clipping, show/hide.
#include <gtest/gtest.h>

#include "frame_of.h"
#include "screen_fixture.h"
#include "shad_window.h"
#include "window.h"

#include <algorithm>
#include <string>

namespace tui::testing {
namespace {

using windowTest = screenTest;

// Styles 0 and 16 draw no frame and fill the whole window, while the others draw the border
// characters shown. Where there is a frame, its corner takes frameAttr and the inside takes
// fillAttr.
TEST_F(windowTest, FramesOfEveryStyle)
{
    const struct {
        int style;
        const char* text;
    } cases[] = {
        {0, "....\n....\n...."},  {1, "    \n .. \n    "},  {2, "╓──╖\n║..║\n╙──╜"},
        {3, "╒══╕\n│..│\n╘══╛"},  {4, "┌──┐\n│..│\n└──┘"},  {5, "╔══╗\n║..║\n╚══╝"},
        {6, "░░░░\n░..░\n░░░░"},  {7, "▒▒▒▒\n▒..▒\n▒▒▒▒"},  {8, "▓▓▓▓\n▓..▓\n▓▓▓▓"},
        {9, "████\n█..█\n████"},  {10, "█▀▀█\n█..█\n█▄▄█"}, {11, "■■■■\n■..■\n■■■■"},
        {12, "+--+\n|..|\n+--+"}, {13, "****\n*..*\n****"}, {14, "####\n#..#\n####"},
        {15, "!!!!\n!..!\n!!!!"}, {16, "....\n....\n...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        frameSpec f = frameOf(c.style);
        window w(rect(1, 1, 4, 3), &f);
        ASSERT_EQ(w.show(), 1);
        EXPECT_EQ(screenText(1, 1, 4, 3), c.text);
        // Only styles with a border have a frame attribute to read at the corner.
        if (hasFrame(c.style)) {
            EXPECT_EQ(mem->attrAt(1, 1), 0x1E);
        }
        EXPECT_EQ(mem->attrAt(2, 2), 0x17);
    }
    EXPECT_EQ(screenText(1, 1, 4, 3), "    \n    \n    ");  // every window hid on deletion
}

// With one row, the bottom corners and edge overwrite the top ones; with one column, the right
// edge overwrites the left, as the expected cells show.
TEST_F(windowTest, FramesOfOneRowAndOneColumn)
{
    frameSpec f = frameOf(4);
    window row(rect(0, 0, 4, 1), &f);
    window column(rect(6, 0, 1, 3), &f);
    row.show();
    column.show();
    EXPECT_EQ(screenText(0, 0, 4, 1), "└──┘");
    EXPECT_EQ(screenText(6, 0, 1, 3), "┐\n│\n┘");
}

TEST_F(windowTest, WriteIsCutAtTheEdges)
{
    // Offsets count from the window, and the text is cut to its cells. At x -2 the first two
    // letters fall off the left and three fit, and at (1, 1) two fit. Any start beyond the right
    // or bottom edge, or a text lying wholly to the left, draws nothing.
    const struct {
        int x, y;
        const char* text;
        const char* want;
    } cases[] = {
        {-2, 0, "abcdef", "cde\n..."}, {1, 1, "abcdef", "...\n.ab"}, {3, 0, "abc", "...\n..."},
        {-6, 0, "abcdef", "...\n..."}, {0, -1, "abc", "...\n..."},   {0, 2, "abc", "...\n..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        frameSpec f = frameOf(0);
        window w(rect(0, 0, 3, 2), &f);
        w.show();
        w.write(c.x, c.y, c.text, 0x1F);
        EXPECT_EQ(screenText(0, 0, 3, 2), c.want);
    }
}

TEST_F(windowTest, WriteCenteredAndFill)
{
    frameSpec f = frameOf(0);
    window w(rect(0, 0, 10, 3), &f);
    w.show();
    // writeCenteredText starts "abcde" at (10 - 5) / 2 = 2. The 12 letters of the next row start
    // at -1 and are cut on both sides, showing "bcdefghijk".
    w.writeCenteredText(0, "abcde");
    w.writeCenteredText(1, "abcdefghijkl");
    // fill takes a start column and a count. 5 cells from -2 leave columns 0 to 2, and 9 cells
    // from 8 leave columns 8 and 9.
    w.fill(-2, 2, 5, '=', 0x70);
    w.fill(8, 2, 9, '+', 0x70);
    EXPECT_EQ(screenText(0, 0, 10, 3), "..abcde...\nbcdefghijk\n===.....++");
    // Cells left alone keep fillAttr, and centred text takes 0x1F though no attribute was passed.
    EXPECT_EQ(mem->attrAt(0, 0), 0x17);
    EXPECT_EQ(mem->attrAt(2, 0), 0x1F);
}

// By default a child saves what lies beneath it when shown, and hide puts that back. With saving
// off, hide leaves the child's cells on the screen.
TEST_F(windowTest, HideRestoresTheBackgroundOnlyWhenSaved)
{
    frameSpec back = frameOf(0);
    frameSpec front = frameOf(4, ' ');
    window root(rect(0, 0, 8, 4), &back);
    root.show();
    window child(rect(2, 1, 4, 3), &front, &root);
    child.show();
    EXPECT_EQ(screenText(0, 0, 8, 4), "........\n..┌──┐..\n..│  │..\n..└──┘..");
    child.hide();
    EXPECT_EQ(screenText(0, 0, 8, 4), "........\n........\n........\n........");

    child.setSaveBackground(0);
    child.show();
    child.hide();
    EXPECT_EQ(screenText(0, 0, 8, 4), "........\n..┌──┐..\n..│  │..\n..└──┘..");
}

// The 4 by 3 child crosses each corner of the 6 by 4 parent in turn; at (-2, -1) only its columns
// 2 and 3 of rows 1 and 2 show. At -9 it lies wholly outside, yet show still succeeds.
TEST_F(windowTest, ChildrenAreClippedAtEveryEdgeOfTheParent)
{
    const struct {
        int x, y;
        const char* shown;
    } cases[] = {
        {-2, -1, "x│....\n─┘....\n......\n......"},
        {4, -1, "....│x\n....└─\n......\n......"},
        {-2, 2, "......\n......\n─┐....\nx│...."},
        {4, 2, "......\n......\n....┌─\n....│x"},
        {-9, 0, "......\n......\n......\n......"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        frameSpec back = frameOf(0);
        frameSpec front = frameOf(4, 'x');
        window root(rect(0, 0, 6, 4), &back);
        root.show();
        window child(rect(c.x, c.y, 4, 3), &front, &root);
        ASSERT_EQ(child.show(), 1);
        child.write(0, 1, "yyyy", 0x1F);  // drawing and refresh stay clipped
        child.fill(-5, 1, 20, 'x', 0x17);
        child.drawFrame();
        child.refresh();
        // The write, the wide fill, the frame redraw and the refresh all stay inside the visible
        // part, so the screen shows only the clipped window.
        EXPECT_EQ(screenText(0, 0, 6, 4), c.shown);
        child.hide();
        EXPECT_EQ(screenText(0, 0, 6, 4), "......\n......\n......\n......");
    }
}

TEST_F(windowTest, LaidOutAnewChildrenStayInsideAndUncoverTheNewLayout)
{
    // The shadowed 5 by 3 child covers 6 by 4 with its shadow, and the plain 3 by 2 child sits at
    // (12, 6). At 10 by 6 the shadowed child still fits with only its shadow cut, while the plain
    // one moves to (7, 4), ending at the new edge. At 9 by 5 both move in, the shadowed one to (3,
    // 1) so that 3 + 5 + 1 = 9. At 4 by 3 the shadowed child shrinks to 3 columns: 4 less its
    // shadow.
    const struct {
        int columns, rows;
        point shadAt, plainAt;
        const char* top;  // the shadowed child's top row once laid out
    } cases[] = {
        {30, 12, {5, 3}, {12, 6}, "┌───┐"},  // grown: nothing moves
        {10, 6, {5, 3}, {7, 4}, "┌───┐"},    // shrunk to its edge: it stays, the shadow cut by the screen
        {9, 5, {3, 1}, {6, 3}, "┌───┐"},     // shrunk: moved in, shadow included
        {4, 3, {0, 0}, {1, 1}, "┌─┐"},       // smaller than the child: made smaller, framed whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        useScreen(20, 8);
        frameSpec back = frameOf(0);
        frameSpec front = frameOf(4, 'x');
        window root(rect(0, 0, 20, 8), &back);
        root.show();
        shadWindow below(rect(5, 3, 5, 3), &front, &root);
        window above(rect(12, 6, 3, 2), &front, &root);
        ASSERT_EQ(below.show(), 1);
        ASSERT_EQ(above.show(), 1);

        mem->setSize(c.columns, c.rows);
        root.layoutAnew(c.columns, c.rows);
        EXPECT_EQ(below.origin().x(), c.shadAt.x());
        EXPECT_EQ(below.origin().y(), c.shadAt.y());
        EXPECT_EQ(above.origin().x(), c.plainAt.x());
        EXPECT_EQ(above.origin().y(), c.plainAt.y());
        // Each box-drawing character is three bytes in UTF-8, so the byte count divided by 3 gives
        // the number of cells to read.
        const int topWidth = static_cast<int>(std::string(c.top).size() / 3);
        EXPECT_EQ(screenText(c.shadAt.x(), c.shadAt.y(), topWidth, 1), c.top);

        // Closing them shows the background at the new size, nothing of the old layout.
        above.hide();
        below.hide();
        const std::string dots(static_cast<size_t>(c.columns), '.');
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(mem->row(y), dots) << "row " << y;
    }
}

// A window cut by a small size, shown through it or hidden then, gets the
// place and size its owner gave it back when the size grows again.
TEST_F(windowTest, AWindowCutBySmallerSizesGetsItsOwnPlaceAndSizeBack)
{
    // Each size is laid out twice: once with the child kept shown through the layout, and once
    // with it hidden before and shown again after.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        useScreen(20, 8);
        frameSpec back = frameOf(0);
        frameSpec front = frameOf(4, 'x');
        window root(rect(0, 0, 20, 8), &back);
        root.show();
        shadWindow child(rect(5, 3, 8, 4), &front, &root);
        ASSERT_EQ(child.show(), 1);
        const std::string before = screenText(0, 0, 20, 8);
        auto layOut = [&](int columns, int rows) {
            if (!shown)
                child.hide();
            mem->setSize(columns, rows);
            root.layoutAnew(columns, rows);
            if (!shown)
                child.show();
        };
        // At 6 by 4, the 8 by 4 child and its shadow are cut to a 5 by 3 box with its frame
        // redrawn whole. Growing back to 20 by 8 must restore the screen exactly.
        layOut(6, 4);
        EXPECT_EQ(screenText(0, 0, 6, 4), "┌───┐.\n│xxx│.\n└───┘.\n......") << "cut to fit, its frame whole";
        layOut(20, 8);
        EXPECT_EQ(screenText(0, 0, 20, 8), before);
    }
}

// A window the room cannot hold is cut inside it, never drawn over what
// lies above the room; its buffer keeps its own size, or is made no
// smaller than the least size its owner allows.
TEST_F(windowTest, AWindowTheRoomCannotHoldIsCutInsideIt)
{
    const struct {
        const char* name;
        int leastRows;   // 0: its own size
        int bufferRows;  // once laid out
    } cases[] = {
        {"its own size kept", 0, 6},
        {"cut to its least size", 3, 4},
        {"its least size kept, the rest cut", 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useScreen(20, 12);
        frameSpec back = frameOf(0);
        frameSpec front = frameOf(4, 'x');
        window root(rect(0, 0, 20, 12), &back);
        root.show();
        window child(rect(2, 5, 6, 6), &front, &root);
        // setLeastSize takes columns, then rows. leastRows 0 keeps the buffer at its own 6 rows; 3
        // lets it be cut to the 4 rows of the room; 5, more than the room, keeps it at 5. In every
        // case only 4 rows show.
        child.setLeastSize(3, c.leastRows);
        ASSERT_EQ(child.show(), 1);
        mem->setSize(20, 9);
        // The third argument is the room the children must stay within. The child at row 5 moves
        // up to row 4, the top of the room.
        root.layoutAnew(20, 9, rect(0, 4, 20, 4));  // rows 4 to 7
        EXPECT_EQ(child.origin().y(), 4);
        EXPECT_EQ(child.cellsHeight(), c.bufferRows);
        EXPECT_EQ(screenText(0, 3, 10, 6), "..........\n"
                                           "..┌────┐..\n"
                                           "..│xxxx│..\n"
                                           "..│xxxx│..\n"
                                           "..└────┘..\n"
                                           "..........");
    }
}

// A room too small to show even a frame is no room: a window may go above
// it, as far as it must to be shown whole.
TEST_F(windowTest, ARoomTooSmallForAFrameLetsAWindowGoAboveIt)
{
    useScreen(20, 6);
    frameSpec back = frameOf(0);
    frameSpec front = frameOf(4, 'x');
    window root(rect(0, 0, 20, 6), &back);
    root.show();
    window child(rect(2, 3, 6, 3), &front, &root);
    ASSERT_EQ(child.show(), 1);
    // A one-row room cannot hold a frame, so the 3-row child moves up until its bottom meets the
    // room's row: 4 + 1 - 3 = 2.
    root.layoutAnew(20, 5, rect(0, 4, 20, 1));  // row 4 only
    EXPECT_EQ(child.origin().y(), 2);
    EXPECT_EQ(screenText(2, 2, 6, 3), "┌────┐\n│xxxx│\n└────┘");
}

// A cut window keeps what was written into it, also while it is cut, and
// shows it whole once the screen grows back; cut, its text, bar and titles
// stay inside the frame, the titles centred again between the corners.
TEST_F(windowTest, ACutWindowKeepsItsContentsInsideItsFrame)
{
    const struct {
        const char* name;
        bool writtenWhileCut;
        int columns, rows;
        const char* cut;  // the window at the small size
    } cases[] = {
        {"narrower", false, 10, 8,
         "┌ Title ┐\n"
         "│a text │\n"
         "│███████│\n"
         "└ Hint ─┘"},
        {"lower", false, 20, 7,
         "┌── Title ───┐\n"
         "│a text long │\n"
         "└─── Hint ───┘"},
        {"narrower, written while cut", true, 10, 8,
         "┌ Title ┐\n"
         "│a text │\n"
         "│███████│\n"
         "└ Hint ─┘"},
        {"narrower than its title", false, 6, 8,
         "┌ Ti┐\n"
         "│a t│\n"
         "│███│\n"
         "└ Hi┘"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useScreen(20, 10);
        frameSpec back = frameOf(0);
        frameSpec front = frameOf(4, ' ');
        window root(rect(0, 0, 20, 10), &back);
        root.show();
        shadWindow box(rect(2, 2, 14, 4), &front, &root);
        ASSERT_EQ(box.show(), 1);
        // The titles go into frame rows 0 and 3, and the bar of 0xDB characters, shown as █, fills
        // row 2.
        const auto write = [&] {
            box.writeCentered(0, " Title ", 0x1E);
            box.writeCentered(3, " Hint ", 0x1E);
            box.writeText(1, 1, "a text long");
            box.fill(1, 2, 12, 0xDB, 0x1F);
        };
        if (!c.writtenWhileCut)
            write();
        // The saved screen holds the contents only when they were written before the cut.
        const std::string before = screenText(0, 0, 20, 10);
        mem->setSize(c.columns, c.rows);
        // The room starts at row 2 and leaves three rows below it; at 10 by 8 that is rows 2 to 6.
        // The box is cut to 9 columns, 10 less its shadow, with the titles centred again between
        // the corners.
        root.layoutAnew(c.columns, c.rows, rect(0, 2, c.columns, c.rows - 3));
        if (c.writtenWhileCut)
            write();
        const std::string cut = c.cut;
        // The rows and width to read back come from the expected picture. Rows are counted from
        // line breaks, and characters are counted as the bytes that are not UTF-8 continuation
        // bytes, whose top two bits are 10.
        const int rows = static_cast<int>(std::count(cut.begin(), cut.end(), '\n')) + 1;
        const std::string top = cut.substr(0, cut.find('\n'));
        const int width = static_cast<int>(
            std::count_if(top.begin(), top.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
        EXPECT_EQ(screenText(box.origin().x(), box.origin().y(), width, rows), c.cut);
        mem->setSize(20, 10);
        root.layoutAnew(20, 10, rect(0, 2, 20, 7));
        // When the contents were written while cut, the saved screen lacks them, so only the final
        // picture of the box is compared.
        if (!c.writtenWhileCut) {
            EXPECT_EQ(screenText(0, 0, 20, 10), before) << "grown back";
        }
        EXPECT_EQ(screenText(2, 2, 14, 4), "┌── Title ───┐\n"
                                           "│a text long │\n"
                                           "│████████████│\n"
                                           "└─── Hint ───┘");
    }
}

// A window shown again while visible is drawn over its siblings; a new
// layout keeps it on top of them.
TEST_F(windowTest, AWindowShownAgainStaysInFrontThroughANewLayout)
{
    useScreen(20, 8);
    frameSpec back = frameOf(0);
    frameSpec first = frameOf(4, 'a');
    frameSpec second = frameOf(4, 'b');
    window root(rect(0, 0, 20, 8), &back);
    root.show();
    window list(rect(2, 2, 6, 4), &first, &root);
    window menu(rect(5, 3, 6, 4), &second, &root);
    ASSERT_EQ(list.show(), 1);
    ASSERT_EQ(menu.show(), 1);
    ASSERT_EQ(list.show(), 1);  // the list made active again, drawn over the menu
    // The screen with the list in front is saved so it can be compared after the new layout.
    const std::string front = screenText(0, 0, 20, 8);
    EXPECT_EQ(screenText(2, 2, 9, 5), "┌────┐...\n│aaaa│──┐\n│aaaa│bb│\n└────┘bb│\n...└────┘");
    // A layout at the same size must keep the list above the menu and leave the screen unchanged.
    mem->setSize(20, 8);
    root.layoutAnew(20, 8);
    EXPECT_EQ(screenText(0, 0, 20, 8), front);
}

// A window without a frame whose children draw the frames (a box of boxes)
// cuts them where it stands when it is cut: their frames whole at its cut
// edge, a child beyond it out of sight; grown back, all comes back.
TEST_F(windowTest, ABoxOfFramedBoxesCutsThemInPlace)
{
    useScreen(20, 12);
    frameSpec back = frameOf(0);
    frameSpec none = frameOf(0, ' ');
    frameSpec inner = frameOf(4, 'x');
    window root(rect(0, 0, 20, 12), &back);
    root.show();
    // The outer window has no frame, and its children draw theirs. At 10 by 6, with a room of rows
    // 1 to 4, it moves to (0, 1) and is cut to 10 by 4. The upper child shows inside it with its
    // frame whole, and the lower child is out of sight.
    window outer(rect(2, 1, 12, 8), &none, &root);
    window upper(rect(0, 0, 12, 5), &inner, &outer);
    window lower(rect(0, 5, 12, 3), &inner, &outer);
    ASSERT_EQ(outer.show(), 1);
    ASSERT_EQ(upper.show(), 1);
    ASSERT_EQ(lower.show(), 1);
    const std::string before = screenText(0, 0, 20, 12);

    mem->setSize(10, 6);
    root.layoutAnew(10, 6, rect(0, 1, 10, 4));  // rows 1 to 4
    EXPECT_EQ(screenText(0, 0, 10, 6), "..........\n"
                                       "┌────────┐\n"
                                       "│xxxxxxxx│\n"
                                       "│xxxxxxxx│\n"
                                       "└────────┘\n"
                                       "..........");
    mem->setSize(20, 12);
    root.layoutAnew(20, 12, rect(0, 1, 20, 10));
    EXPECT_EQ(screenText(0, 0, 20, 12), before);
}

TEST_F(windowTest, RootWindowsAreClippedAtTheScreen)
{
    // On a 10 by 4 screen, a window with no parent is cut at the screen edge: at (8, 2) only its
    // first 2 columns and 2 rows show.
    useScreen(10, 4);
    frameSpec f = frameOf(4, 'x');
    window w(rect(8, 2, 4, 3), &f);
    w.show();
    EXPECT_EQ(screenText(6, 2, 4, 2), "  ┌─\n  │x");
    // Moving clears the old place and redraws at the new one, where only the bottom right 2 by 2
    // remains on the screen.
    w.moveTo(-2, -1);
    EXPECT_EQ(screenText(0, 0, 10, 4), "x│        \n─┘        \n          \n          ");
    w.hide();
    EXPECT_EQ(screenText(0, 0, 10, 2), "          \n          ");
}

TEST_F(windowTest, GrandchildrenReachTheScreenThroughTheirAncestors)
{
    frameSpec a = frameOf(0, '.');
    frameSpec b = frameOf(4, ' ');
    frameSpec c = frameOf(0, '*');
    window root(rect(1, 1, 10, 5), &a);
    window mid(rect(2, 1, 6, 4), &b, &root);
    window leaf(rect(1, 1, 2, 1), &c, &mid);
    root.show();
    mid.show();
    leaf.show();
    // screenPosition adds the origins of the window and its ancestors: (1, 1) + (2, 1) + (1, 1) =
    // (4, 3). A child's origin counts from its parent's top left cell, frame included.
    EXPECT_EQ(leaf.screenPosition(), point(4, 3));
    EXPECT_EQ(screenText(4, 3, 2, 1), "**");
    leaf.write(1, 0, "z", 0x1F);
    EXPECT_EQ(screenText(4, 3, 2, 1), "*z");
}

TEST_F(windowTest, FirstDrawCreatesTheBufferAndAutoRefreshHoldsOutput)
{
    frameSpec f = frameOf(0);
    window w(rect(0, 0, 5, 1), &f);
    // Writing before any show leaves the screen alone. The show then draws the window with the
    // text already in it.
    w.write(0, 0, "hi", 0x1F);  // before any show
    EXPECT_EQ(screenText(0, 0, 5, 1), "     ");
    w.show();
    EXPECT_EQ(screenText(0, 0, 5, 1), "hi...");

    // With auto refresh off, a write reaches neither the screen nor a flush. Turning it back on
    // sends the pending output.
    w.setAutoRefresh(0);
    int flushes = mem->flushes();
    w.write(2, 0, "yo", 0x1F);
    EXPECT_EQ(mem->flushes(), flushes);
    EXPECT_EQ(screenText(0, 0, 5, 1), "hi...");
    w.setAutoRefresh(1);
    EXPECT_EQ(screenText(0, 0, 5, 1), "hiyo.");
}

TEST_F(windowTest, MoveToOfAnInvisibleWindowOnlyStoresTheOrigin)
{
    frameSpec f = frameOf(0, '#');
    window w(rect(0, 0, 2, 1), &f);
    // Moving a hidden window returns 0 and only stores the origin. Moving a shown one returns 1,
    // clears the old cells and draws at the new place.
    EXPECT_EQ(w.moveTo(3, 1), 0);
    EXPECT_EQ(w.origin(), point(3, 1));
    EXPECT_EQ(screenText(3, 1, 2, 1), "  ");
    w.show();
    EXPECT_EQ(w.moveTo(5, 2), 1);
    EXPECT_EQ(screenText(3, 1, 4, 2), "    \n  ##");
}

TEST_F(windowTest, ResizeRedrawsTheWholeFrameAndKeepsTheInside)
{
    frameSpec back = frameOf(0);
    frameSpec f = frameOf(4, ' ');
    window root(rect(0, 0, 8, 6), &back);
    root.show();
    window w(rect(1, 0, 6, 4), &f, &root);
    w.show();
    w.write(1, 1, "ab", 0x1F);
    // grow changes the size by the given amounts, and resize sets it. Both redraw the whole frame
    // and keep what was written inside, and a row given up shows the parent again.
    ASSERT_EQ(w.grow(0, -1), 1);
    EXPECT_EQ(screenText(0, 0, 8, 5), ".┌────┐.\n.│ab  │.\n.└────┘.\n........\n........");
    ASSERT_EQ(w.resize(6, 5), 1);
    EXPECT_EQ(screenText(0, 0, 8, 6),
              ".┌────┐.\n.│ab  │.\n.│    │.\n.│    │.\n.└────┘.\n........");
    w.resize(0, -3);  // sizes stay at least 1
    EXPECT_EQ(w.cellsWidth(), 1);
    EXPECT_EQ(w.cellsHeight(), 1);
}

TEST_F(windowTest, ScrollingAndClearingStayInsideTheWindow)
{
    frameSpec f = frameOf(0);
    window w(rect(0, 0, 4, 3), &f);
    w.show();
    w.writeText(0, 0, "abcd");
    w.writeText(0, 1, "efgh");
    w.writeText(0, 2, "ijkl");
    // Scrolling up by one moves the rows up and fills the freed bottom row with the fill
    // character.
    w.scrollUp(rect(0, 0, 4, 3), 1);
    EXPECT_EQ(screenText(0, 0, 4, 3), "efgh\nijkl\n....");
    // Only columns 1 and 2 scroll down, so the outer columns keep their text.
    w.scrollDown(rect(1, 0, 2, 3), 1);
    EXPECT_EQ(screenText(0, 0, 4, 3), "e..h\nifgl\n.jk.");
    // A rectangle reaching past the window and a count beyond its rows are cut to the window,
    // which clears all of it.
    w.scrollUp(rect(-5, -5, 50, 50), 99);
    EXPECT_EQ(screenText(0, 0, 4, 3), "....\n....\n....");
    w.writeText(0, 1, "wxyz");
    // clear is cut the same way: rows -1 to 1 from column 2 leave only "wx" of row 1.
    w.clear(rect(2, -1, 10, 3));
    EXPECT_EQ(screenText(0, 0, 4, 3), "....\nwx..\n....");
}

TEST_F(windowTest, SchemesRecolourTheWindow)
{
    frameSpec schemes[2] = {frameOf(4, ' ', 0x17), frameOf(5, ' ', 0x4F)};
    // The window gets an array of two schemes. setScheme(1) redraws it with the second scheme's
    // frame style and attributes, keeping the text inside.
    window w(rect(0, 0, 4, 3), &schemes[0], nullptr, schemes, 2);
    w.show();
    w.writeText(1, 1, "ab");
    EXPECT_EQ(w.setScheme(1), 1);
    EXPECT_EQ(w.schemeIndex(), 1);
    EXPECT_EQ(screenText(0, 0, 4, 3), "╔══╗\n║ab║\n╚══╝");
    EXPECT_EQ(mem->attrAt(1, 1), 0x4F);
    // An index past the array returns 0, as does any index on a window built without schemes.
    EXPECT_EQ(w.setScheme(2), 0);
    window plain(rect(0, 0, 2, 2), &schemes[0]);
    EXPECT_EQ(plain.setScheme(0), 0);
}

}  // namespace
}  // namespace tui::testing
