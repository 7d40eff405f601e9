/*
 * Shows a scrolling list of count_ lines whose text a callback gives on demand, in a framed window
 * style_.width wide and style_.visible lines tall. top_ is the first line on the page and current_
 * the chosen one. setCurrent clamps current_ and scrolls top_ to keep it shown, key maps keys onto
 * it, and paint redraws only when dirty_ is 1. run shows the list at a line and returns keyLoop's
 * decision.
 */
#include "roll.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tui {

namespace {
constexpr uint8_t arrowUp = 0x18;
constexpr uint8_t arrowDown = 0x19;
constexpr uint8_t marker = 0xFE;
}  // namespace

roll::roll(point position, const rollStyle* style, window* parent)
    : framedBox(position, style, parent)
{
    style_.width = std::max(1, style_.width);
    style_.visible = std::max(1, style_.visible);
}

int roll::open(int count, lineTextFunction lineText, const char* topTitle, const char* bottomTitle)
{
    return openWith(count, std::move(lineText), topTitle, bottomTitle, 0);
}

int roll::openWith(int count, lineTextFunction lineText, const char* topTitle, const char* bottomTitle, int extraRows)
{
    count_ = std::max(0, count);
    lineText_ = std::move(lineText);
    setTitles(topTitle, bottomTitle);
    current_ = -1;
    dirty_ = 1;
    // An existing window is reused at its size; only the first open creates one.
    if (!win_ && !createWindow(style_.width, style_.visible + extraRows))
        return 0;
    // A new screen size may cut the list to its frame, head lines and one line.
    const int border = 2 * frameInset();
    win_->setLeastSize(border + 1, border + extraRows + 1);
    return 1;
}

int roll::showAt(int line)
{
    if (!win_)
        return 0;
    int result = win_->show();
    if (result) {
        // setCurrent clamps the start line, so any line may be asked for.
        setCurrent(line);
        paint();
    }
    return result;
}

void roll::setCurrent(int line)
{
    // An empty list still gets current_ 0.
    if (line >= count_)
        line = count_ - 1;
    if (line < 0)
        line = 0;
    if (line != current_)
        dirty_ = 1;
    current_ = line;
    if (current_ >= top_ + style_.visible)
        top_ = current_ - style_.visible + 1;
    if (current_ < top_)
        top_ = current_;
}

int roll::key(int code)
{
    const int visible = style_.visible;
    switch (code) {
    case keyEnter:
        // current_ equals count_ only on an empty list, so Enter does nothing there.
        return current_ == count_ ? -2 : current_;
    case keyEsc:
        return -1;
    case keyDown:
        setCurrent(current_ + 1);
        break;
    case keyUp:
        setCurrent(current_ - 1);
        break;
    case keyHome:
        // Home and End go to the first and last line on the page.
        setCurrent(top_);
        break;
    case keyEnd:
        setCurrent(top_ + visible - 1);
        break;
    case keyPageDown: {
        const int oldTop = top_;
        // With 25 lines and 10 visible, top 0 becomes 10, and top 10 becomes 15, so the last page
        // is full.
        top_ = oldTop + 2 * visible >= count_ ? count_ - visible : oldTop + visible;
        top_ = std::max(top_, 0);
        dirty_ = 1;
        setCurrent(current_ + visible);
        break;
    }
    case keyPageUp:
        top_ = std::max(top_ - visible, 0);
        dirty_ = 1;
        setCurrent(current_ - visible);
        break;
    case keyEscUp:
    case keyEscRight:
        setCurrent(0);
        break;
    case keyEscLeft:
    case keyEscHome:
        setCurrent(count_ - 1);
        break;
    default:
        break;
    }
    return -2;
}

void roll::paintLines()
{
    const int f = frameInset();
    const int width = style_.width;
    const int visible = style_.visible;
    // The line area is cleared first, so rows past the end show blank.
    win_->clear(rect(f, f + firstRow_, width, visible));
    std::string line;
    for (int i = top_; i < std::min(count_, top_ + visible); ++i) {
        const char* text = lineText_ ? lineText_(i) : nullptr;
        // Texts are cut at width and padded with fillChar; a null callback or text gives a blank
        // row.
        line.assign(text ? text : "", text ? strnlen(text, width) : 0);
        line.resize(width, static_cast<char>(style_.fillChar));
        const bool selected = showSelection_ && i == current_;
        win_->write(f, f + firstRow_ + (i - top_), line, selected ? style_.selectedAttr : style_.textAttr);
    }
    if (!f)
        return;
    const int last = win_->cellsHeight() - 1;
    if (count_ == 0) {
        // An empty list shows its bare frame: no titles, no scroll markers.
        win_->fill(1, 0, width, frameChar(style_.frameStyle, frameTop), style_.frameAttr);
        win_->fill(1, last, width, frameChar(style_.frameStyle, frameBottom), style_.frameAttr);
        return;
    }
    paintTitles();
    // An arrow shows there are more lines that way; otherwise the marker shows in mode 1, else the
    // frame character.
    auto markerChar = [&](bool more, uint8_t arrow, framePart side) {
        if (more)
            return arrow;
        return markerMode_ == 1 ? marker : frameChar(style_.frameStyle, side);
    };
    const uint8_t up = markerChar(top_ > 0, arrowUp, frameTop);
    const uint8_t down = markerChar(top_ + visible < count_, arrowDown, frameBottom);
    win_->fill(1, 0, 1, up, style_.frameAttr);
    win_->fill(1, last, 1, down, style_.frameAttr);
}

void roll::takeWindowSize()
{
    const int border = 2 * frameInset();
    // Width and visible take the laid-out inside; growing from 10 to 15 visible with 30 lines then
    // turns top 20 into 15.
    style_.width = std::max(1, win_->cellsWidth() - border);
    style_.visible = std::max(1, win_->cellsHeight() - border - firstRow_);
    // A page that grew is filled from above, the current line kept in it.
    top_ = std::max(0, std::min(top_, count_ - style_.visible));
    if (current_ >= 0)
        setCurrent(current_);
}

void roll::paint()
{
    if (dirty_ != 1 || !win_)
        return;
    const int wasAuto = win_->autoRefresh();
    win_->setAutoRefresh(0);
    paintLines();  // an empty list clears its area too
    win_->setAutoRefresh(wasAuto);
    dirty_ = 0;
}

void roll::repaint()
{
    dirty_ = 1;
    paint();
}

int roll::run(int start)
{
    // Gives -3 when the window cannot be shown; otherwise -1 for Esc or the chosen line.
    if (!showAt(start))
        return -3;
    return keyLoop([this](int code) { return roll::key(code); });
}

void roll::setMarkerMode(int mode)
{
    markerMode_ = mode;
    dirty_ = 1;
}

void roll::moveTo(int x, int y)
{
    // Without a window, the position is not recorded.
    if (!win_)
        return;
    position_ = point(x, y);
    win_->moveTo(x, y);
}

}  // namespace tui
