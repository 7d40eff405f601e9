#include "window.h"

#include <algorithm>
#include <new>

#include "console.h"

namespace tui {

namespace {

// Every visible window, in the order it was shown: the children of a
// window lie in it bottom to top.
std::vector<window*>& shownOrder()
{
    static std::vector<window*> order;
    return order;
}

void forgetShown(window* w)
{
    auto& order = shownOrder();
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
}

// Every window that exists, shown or hidden.
std::vector<window*>& allWindows()
{
    static std::vector<window*> all;
    return all;
}

// Where a window lies along one axis and how long it is there.
struct span {
    int start;
    int length;
};

// One axis of fitInto: a window its owner put at `start` with `length`
// cells and `shade` cells of shadow beyond them, in a room from `low` to
// `high` of a parent `edge` cells long. It stays where it fits (the shadow
// may be cut where the room reaches the edge); else it moves towards
// `low` (no further than its owner's place where that lies before `low`)
// and is cut to what is left there. A room too small for even a frame's
// two cells is no room: the window may then go before it, towards 0.
span fitSpan(int start, int length, int shade, int low, int high, int edge)
{
    const int cutShade = high >= edge ? 0 : shade;
    if (start >= 0 && start + length + cutShade <= high)
        return {start, length};
    const int floor = high - low - shade < 2 ? 0 : std::max(0, std::min(start, low));
    const int cut = std::max(1, std::min(length, high - floor - shade));
    return {std::max(floor, std::min(start, high - cut - shade)), cut};
}

// The buffer size along one axis for `shown` cells of a window `own` cells
// long that may be cut to `least` (0: never below its own size).
int keptLength(int shown, int least, int own)
{
    return least > 0 ? std::max(shown, std::min(least, own)) : own;
}

}  // namespace

window::window(const rect& area, const frameSpec* frame, window* parent, const frameSpec* schemes, int schemeCount)
    : rect(area.x(), area.y(), std::max(1, area.width()), std::max(1, area.height())),
      frame_(frame ? *frame : frameSpec{}),
      parent_(parent),
      schemes_(schemeCount > 0 ? schemes : nullptr),
      schemeCount_(schemes ? std::max(0, schemeCount) : 0),
      cols_(width_),
      rows_(height_),
      ownArea_(x_, y_, width_, height_)
{
    allWindows().push_back(this);
}

window::~window()
{
    if (visible_)
        window::hide();
    forgetShown(this);
    auto& all = allWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void window::markShown()
{
    // Shown again while visible, it was drawn over its siblings: it is on
    // top of them now, and a new layout draws it there.
    if (visible_)
        forgetShown(this);
    shownOrder().push_back(this);
    visible_ = 1;
}

void window::fitInto(const rect& room)
{
    // The size and place its owner gave it, cut to the room where it is
    // larger, so that a screen that grows again gives them back.
    int edgeX = 0, edgeY = 0;
    if (parent_) {
        edgeX = parent_->cols_;
        edgeY = parent_->rows_;
    } else {
        screenSize(edgeX, edgeY);
    }
    const span across = fitSpan(ownArea_.x(), ownArea_.width(), width() - width_, room.x(), room.x() + room.width(),
                                edgeX);
    const span down = fitSpan(ownArea_.y(), ownArea_.height(), height() - height_, room.y(),
                              room.y() + room.height(), edgeY);
    takeLayout(across.start, down.start, across.length, down.length);
}

void window::clipInto(const rect& shown)
{
    const auto clip = [](int start, int length, int high) {
        return start < high ? std::max(1, std::min(length, high - start)) : length;
    };
    takeLayout(ownArea_.x(), ownArea_.y(), clip(ownArea_.x(), ownArea_.width(), shown.x() + shown.width()),
               clip(ownArea_.y(), ownArea_.height(), shown.y() + shown.height()));
}

void window::takeLayout(int x, int y, int width, int height)
{
    const int cols = keptLength(width, leastSize_.x(), ownArea_.width());
    const int rows = keptLength(height, leastSize_.y(), ownArea_.height());
    if (cols != cols_ || rows != rows_) {
        fitting_ = true;
        resize(cols, rows);
        fitting_ = false;
    }
    width_ = width;
    height_ = height;
    set(x, y);
}

void window::layoutAnew(int width, int height)
{
    layoutAnew(width, height, rect(0, 0, width, height));
}

void window::layoutAnew(int width, int height, const rect& room)
{
    cols_ = width_ = std::max(1, width);
    rows_ = height_ = std::max(1, height);
    setChildRoom(room);
    layOutChildren(room, false);
}

void window::layOutChildren(const rect& room, bool inPlace)
{
    std::vector<window*> children;
    for (window* w : shownOrder())
        if (w->parent_ == this)
            children.push_back(w);
    // A hidden child is fitted too, so that it comes back inside the new
    // size (and at its owner's size again once there is room) when shown.
    std::vector<window*> hidden;
    for (window* w : allWindows())
        if (w->parent_ == this && !w->visible_)
            hidden.push_back(w);
    // The children come back one by one on the new buffer; what they
    // covered belongs to the old layout and is forgotten.
    for (window* child : children) {
        forgetShown(child);
        child->visible_ = 0;
        child->store_.clear();
        child->stored_ = false;
    }
    const int wasAuto = autoRefresh_;
    autoRefresh_ = 0;
    if (!cells_.empty()) {
        cells_.assign(static_cast<size_t>(cols_) * rows_, cell{});
        fillBuffer();
        drawFrameCells();
    }
    const auto place = [&](window* child) {
        if (inPlace)
            child->clipInto(room);
        else
            child->fitInto(room);
        child->layOutFramingChildren();
    };
    for (window* child : hidden) {
        place(child);
        if (child->laidOut_)
            child->laidOut_();
    }
    for (window* child : children) {
        place(child);
        child->show();
        if (child->laidOut_)
            child->laidOut_();
    }
    autoRefresh_ = wasAuto;
    refresh();
}

void window::layOutFramingChildren()
{
    if (hasFrame(frame_.style) || cells_.empty() || (!isCut() && !childrenCut_))
        return;
    childrenCut_ = isCut();
    layOutChildren(rect(0, 0, width_, height_), true);
}

bool window::ensureBuffer()
{
    if (!cells_.empty())
        return true;
    try {
        cells_.resize(static_cast<size_t>(cols_) * rows_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    fillBuffer();
    drawFrameCells();
    return true;
}

void window::fillBuffer()
{
    std::fill(cells_.begin(), cells_.end(), cell{frame_.fillChar, frame_.fillAttr});
}

void window::drawFrameCells()
{
    const int style = frame_.style;
    if (!hasFrame(style) || cells_.empty())
        return;
    const uint8_t a = frame_.frameAttr;
    auto at = [&](int x, int y) -> cell& { return cells_[y * cols_ + x]; };
    for (int x = 0; x < cols_; ++x) {
        at(x, 0) = {frameChar(style, frameTop), a};
        at(x, rows_ - 1) = {frameChar(style, frameBottom), a};
    }
    for (int y = 0; y + 1 < rows_; ++y) {
        at(cols_ - 1, y) = {frameChar(style, frameRight), a};
        at(0, y + 1) = {frameChar(style, frameLeft), a};
    }
    at(0, 0).ch = frameChar(style, frameTopLeft);
    at(cols_ - 1, 0).ch = frameChar(style, frameTopRight);
    at(0, rows_ - 1).ch = frameChar(style, frameBottomLeft);
    at(cols_ - 1, rows_ - 1).ch = frameChar(style, frameBottomRight);
}

void window::refitFrameRow(std::vector<cell>& shown, int shownY, int y, framePart side) const
{
    const cell plain{frameChar(frame_.style, side), frame_.frameAttr};
    const auto differs = [&](int x) {
        const cell& c = cells_[y * cols_ + x];
        return c.ch != plain.ch || c.attr != plain.attr;
    };
    int first = 1;
    while (first < cols_ - 1 && !differs(first))
        ++first;
    int last = cols_ - 2;
    while (last > first && !differs(last))
        --last;
    for (int x = 1; x + 1 < width_; ++x)
        shown[shownY * width_ + x] = plain;
    if (first > last)
        return;
    const int length = std::min(last - first + 1, std::max(0, width_ - 2));
    const int at = (width_ - length) / 2;
    for (int i = 0; i < length; ++i)
        shown[shownY * width_ + at + i] = cells_[y * cols_ + first + i];
}

std::vector<cell> window::shownCells() const
{
    std::vector<cell> shown(static_cast<size_t>(width_) * height_);
    // The buffer's frame goes to the cut edges: its last column and row
    // are shown as the last ones.
    const bool framed = hasFrame(frame_.style);
    for (int y = 0; y < height_; ++y) {
        const int fromY = framed && y == height_ - 1 ? rows_ - 1 : y;
        for (int x = 0; x < width_; ++x) {
            const int fromX = framed && x == width_ - 1 ? cols_ - 1 : x;
            shown[y * width_ + x] = cells_[fromY * cols_ + fromX];
        }
    }
    if (framed && width_ < cols_ && width_ > 2) {
        refitFrameRow(shown, 0, 0, frameTop);
        if (height_ > 1)
            refitFrameRow(shown, height_ - 1, rows_ - 1, frameBottom);
    }
    return shown;
}

void window::drawFrame()
{
    if (ensureBuffer())
        drawFrameCells();
}

void window::putArea(const rect& area, const cell* cells)
{
    if (parent_) {
        if (parent_->ensureBuffer())
            blitCells(parent_->grid(), area, cells);
    } else {
        writeCells(area, cells);
    }
}

void window::flushParent()
{
    if (parent_)
        parent_->refresh();
}

void window::getArea(const rect& area, cell* cells)
{
    if (parent_) {
        if (parent_->ensureBuffer())
            grabCells(parent_->grid(), area, cells);
    } else {
        readCells(area, cells);
    }
}

void window::saveArea(const rect& area)
{
    try {
        store_.assign(static_cast<size_t>(area.width()) * area.height(), cell{});
    } catch (const std::bad_alloc&) {
        stored_ = false;
        return;
    }
    getArea(area, store_.data());
    storedArea_ = area;
    stored_ = true;
}

void window::restoreArea()
{
    if (!stored_)
        return;
    putArea(storedArea_, store_.data());
    flushParent();
}

void window::refresh()
{
    if (!visible_ || !autoRefresh_ || cells_.empty())
        return;
    if (isCut())
        putArea(rect(x_, y_, width_, height_), shownCells().data());
    else
        putArea(rect(x_, y_, width_, height_), cells_.data());
    flushParent();
}

int window::show()
{
    if (!ensureBuffer())
        return 0;
    if (saveBackground_ && !visible_)
        saveArea(rect(x_, y_, width_, height_));
    markShown();
    refresh();
    return 1;
}

void window::hide()
{
    if (visible_ && saveBackground_)
        restoreArea();
    visible_ = 0;
    forgetShown(this);
}

int window::setSaveBackground(int flag)
{
    if (!flag) {
        store_.clear();
        store_.shrink_to_fit();
        stored_ = false;
    }
    saveBackground_ = flag ? 1 : 0;
    return 1;
}

int window::resize(int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (!fitting_)
        ownArea_.setSize(width, height);
    if (cells_.empty()) {
        cols_ = width_ = width;
        rows_ = height_ = height;
        return 1;
    }
    std::vector<cell> fresh;
    try {
        fresh.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const bool wasVisible = visible_;
    const int oldFlag = saveBackground_;
    hide();
    setSaveBackground(0);

    std::vector<cell> old = std::move(cells_);
    const int oldWidth = cols_;
    const int oldHeight = rows_;
    cells_ = std::move(fresh);
    cols_ = width_ = width;
    rows_ = height_ = height;
    fillBuffer();
    // Keep the old contents inside the frame; the frame is drawn whole anew.
    const int inset = hasFrame(frame_.style) ? 1 : 0;
    const int rows = std::min(oldHeight, height_) - inset;
    const int cols = std::min(oldWidth, width_) - inset;
    for (int y = inset; y < rows; ++y)
        for (int x = inset; x < cols; ++x)
            cells_[y * width_ + x] = old[y * oldWidth + x];
    drawFrameCells();

    if (setSaveBackground(oldFlag) && wasVisible)
        return show();
    return 1;
}

int window::setScheme(int index)
{
    if (!schemes_ || index < 0 || index >= schemeCount_)
        return 0;
    frame_ = schemes_[index];
    schemeIndex_ = index;
    if (!ensureBuffer())
        return 0;
    for (cell& c : cells_)
        c.attr = frame_.fillAttr;
    drawFrameCells();
    refresh();
    return 1;
}

void window::setAutoRefresh(int flag)
{
    autoRefresh_ = flag;
    if (!cells_.empty())
        refresh();
}

void window::setFrameStyle(int style)
{
    frame_.style = style;
    drawFrame();
    refresh();
}

void window::setFrameAttr(uint8_t attr)
{
    frame_.frameAttr = attr;
    drawFrame();
    refresh();
}

void window::write(int x, int y, std::string_view text, uint8_t attr)
{
    const int length = static_cast<int>(text.size());
    if (y < 0 || y >= rows_ || x >= cols_ || x + length < 0)
        return;
    if (!ensureBuffer())
        return;
    size_t from = 0;
    if (x < 0) {
        from = static_cast<size_t>(-x);
        x = 0;
    }
    for (size_t i = from; i < text.size() && x < cols_; ++i, ++x)
        cells_[y * cols_ + x] = {static_cast<uint8_t>(text[i]), attr};
    refresh();
}

void window::writeCentered(int y, std::string_view text, uint8_t attr)
{
    write((cols_ - static_cast<int>(text.size())) / 2, y, text, attr);
}

void window::fill(int x, int y, int count, uint8_t ch, uint8_t attr)
{
    if (y < 0 || y >= rows_ || x >= cols_ || x + count < 0)
        return;
    if (!ensureBuffer())
        return;
    if (x < 0) {
        count += x;
        x = 0;
    }
    count = std::min(count, cols_ - x);
    for (int i = 0; i < count; ++i)
        cells_[y * cols_ + x + i] = {ch, attr};
    refresh();
}

rect window::clipToBuffer(const rect& area) const
{
    return rect(0, 0, cols_, rows_).intersection(area);
}

void window::clear(const rect& area)
{
    if (!ensureBuffer())
        return;
    rect r = clipToBuffer(area);
    for (int y = r.y(); y < r.y() + r.height(); ++y)
        for (int x = r.x(); x < r.x() + r.width(); ++x)
            cells_[y * cols_ + x] = {frame_.fillChar, frame_.fillAttr};
    refresh();
}

void window::scrollUp(const rect& area, int n)
{
    if (!ensureBuffer())
        return;
    rect r = clipToBuffer(area);
    if (r.width() <= 0 || r.height() <= 0 || n <= 0)
        return;
    n = std::min(n, r.height());
    for (int y = r.y(); y + n < r.y() + r.height(); ++y)
        std::copy_n(&cells_[(y + n) * cols_ + r.x()], r.width(), &cells_[y * cols_ + r.x()]);
    clear(rect(r.x(), r.y() + r.height() - n, r.width(), n));
}

void window::scrollDown(const rect& area, int n)
{
    if (!ensureBuffer())
        return;
    rect r = clipToBuffer(area);
    if (r.width() <= 0 || r.height() <= 0 || n <= 0)
        return;
    n = std::min(n, r.height());
    for (int y = r.y() + r.height() - 1; y - n >= r.y(); --y)
        std::copy_n(&cells_[(y - n) * cols_ + r.x()], r.width(), &cells_[y * cols_ + r.x()]);
    clear(rect(r.x(), r.y(), r.width(), n));
}

point window::screenPosition() const
{
    point p = origin();
    return parent_ ? p + parent_->screenPosition() : p;
}

int window::moveTo(int x, int y)
{
    ownArea_.set(x, y);
    if (!visible_) {
        set(x, y);
        return 0;
    }
    hide();
    set(x, y);
    return show();
}

cell window::cellAt(int x, int y) const
{
    if (cells_.empty() || x < 0 || y < 0 || x >= cols_ || y >= rows_)
        return {frame_.fillChar, frame_.fillAttr};
    return cells_[y * cols_ + x];
}

}  // namespace tui
