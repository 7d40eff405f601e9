// A rectangle of cells with its own buffer, an optional frame and a store
// for what it covers. A window with a parent draws into the parent's
// buffer; only a parentless window reaches the screen. Everything is
// clipped to the parent and the screen. A window that a small screen cuts
// keeps its buffer (its contents) at the size its owner gave it and shows
// the part that fits inside a frame drawn at the cut edges, so that a
// screen that grows again shows everything it held.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "cell.h"
#include "cell_grid.h"
#include "frame_chars.h"
#include "geometry.h"

namespace tui {

class window : public rect {
public:
    // Origin relative to the parent's buffer (or the screen); sizes are at
    // least 1. `schemes` (of `schemeCount` entries) may be null.
    window(const rect& area, const frameSpec* frame, window* parent = nullptr,
           const frameSpec* schemes = nullptr, int schemeCount = 0);
    ~window() override;
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // Draws the frame into the buffer.
    virtual void drawFrame();
    // Shows the window, saving what it covers first; 1 on success.
    virtual int show();
    // Restores what it covered (when saved) and makes it invisible.
    virtual void hide();
    // Whether showing saves the covered cells; 1.
    virtual int setSaveBackground(int flag);
    // Changes the size, keeping the contents inside a redrawn frame; 1.
    virtual int resize(int width, int height);
    // Takes entry `index` of the scheme table; 0 without such an entry.
    virtual int setScheme(int index);
    // Derived windows draw their contents here.
    virtual void paint() {}
    // Lays the window out for a new size of what it lies in (its parent's
    // buffer or the screen), before it is drawn there again, with the room
    // kept there for windows: by default a window whose place and size from
    // its owner end inside the room stays there (its shadow may be cut by
    // the parent's edge, not by the room's); else it moves left and up as
    // far as it must, no further than the room's top and left edges unless
    // its owner put it beyond them or the room cannot show even a frame
    // (two cells), and where it is still larger it is cut
    // to the room: it shows the top left part of its buffer inside a frame
    // drawn whole at the cut edges, its titles centred again and cut inside
    // the corners. Its buffer keeps its own size, or is made smaller down to
    // its least size, contents cut, for an owner that draws them anew. A
    // window whose size follows the screen's takes its new size here.
    virtual void fitInto(const rect& room);
    // The size fitInto may make the buffer of the window as small as (0:
    // its own size, which the buffer then keeps at any size of the screen).
    void setLeastSize(int width, int height) { leastSize_.set(width, height); }
    // Cuts the window where it reaches past `shown` of its parent, where it
    // stands: its own place and size where they fit.
    void clipInto(const rect& shown);
    // The room its children are laid out in (see layoutAnew); its whole
    // buffer until one is set.
    rect childRoom() const { return hasChildRoom_ ? childRoom_ : rect(0, 0, cols_, rows_); }
    void setChildRoom(const rect& room)
    {
        childRoom_ = room;
        hasChildRoom_ = true;
    }
    // Whether fewer cells are shown than the buffer holds.
    bool isCut() const { return width_ < cols_ || height_ < rows_; }
    // Takes a new size with a fresh buffer (fill and frame) and lays out
    // every visible child anew, in the order they were shown: each is
    // fitted, the cells under it are saved again and it is drawn again, so
    // that hiding a child later shows the new layout beneath it.
    void layoutAnew(int width, int height);
    // The same, the children fitted into the room (what lies outside it is
    // covered only by a child that needs it); fitInto of a child gets the
    // room, which is kept as the room of children opened later.
    void layoutAnew(int width, int height, const rect& room);

    // Hands the buffer to the parent or the screen when visible and allowed.
    void refresh();
    // Called after the window was laid out anew and drawn again, for its
    // owner to draw what it keeps outside the buffer's own cells.
    void setLaidOutHandler(std::function<void()> handler) { laidOut_ = std::move(handler); }
    // Resizes to the point's x and y.
    int resizeTo(point size) { return resize(size.x(), size.y()); }
    // Resizes by a difference.
    int grow(int dw, int dh) { return resize(width_ + dw, height_ + dh); }
    int schemeIndex() const { return schemeIndex_; }
    // Stores the flag; turning it on flushes the window.
    void setAutoRefresh(int flag);
    int isVisible() const { return visible_; }
    int saveBackground() const { return saveBackground_; }
    int autoRefresh() const { return autoRefresh_; }
    int frameStyle() const { return frame_.style; }
    uint8_t frameAttr() const { return frame_.frameAttr; }
    const frameSpec& frame() const { return frame_; }
    // Changes the frame style and redraws the frame.
    void setFrameStyle(int style);
    // Changes the frame attribute and redraws the frame.
    void setFrameAttr(uint8_t attr);
    // Buffer size, without a shadow (more than is shown while cut).
    int cellsWidth() const { return cols_; }
    int cellsHeight() const { return rows_; }

    // Writes a text in the text attribute.
    void writeText(int x, int y, std::string_view text) { write(x, y, text, frame_.textAttr); }
    // Writes a text, cut at the window's edges.
    void write(int x, int y, std::string_view text, uint8_t attr);
    void write(point p, std::string_view text, uint8_t attr) { write(p.x(), p.y(), text, attr); }
    // Writes a text centred in the row, in the text attribute.
    void writeCenteredText(int y, std::string_view text) { writeCentered(y, text, frame_.textAttr); }
    // Writes a text centred in the row.
    void writeCentered(int y, std::string_view text, uint8_t attr);
    // Sets `count` cells of a row from x, cut at the edges.
    void fill(int x, int y, int count, uint8_t ch, uint8_t attr);
    // Sets the cells of the rectangle (cut to the window) to the fill.
    void clear(const rect& area);
    // Moves the rows of the rectangle up by n and clears the last n.
    void scrollUp(const rect& area, int n);
    // Moves the rows of the rectangle down by n and clears the first n.
    void scrollDown(const rect& area, int n);
    // The origin on the screen.
    point screenPosition() const;
    // Moves the window; 0 when not visible, else the result of show.
    int moveTo(int x, int y);
    int moveTo(point p) { return moveTo(p.x(), p.y()); }
    // The cell at (x, y) of the buffer; a blank outside.
    cell cellAt(int x, int y) const;
    window* parent() const { return parent_; }

protected:
    // Shows `width` x `height` cells at (x, y), the buffer kept at the
    // owner's size or cut down to the least size.
    void takeLayout(int x, int y, int width, int height);
    // Fills the buffer anew and lays out every child in it again, fitted
    // into the room, or cut in place to it with `inPlace` (see layoutAnew).
    void layOutChildren(const rect& room, bool inPlace);
    // A window without a frame whose children draw the frames (a box of
    // boxes) cuts them in place to what it shows, so that their frames show
    // whole; they get their own size back once it is shown whole again.
    void layOutFramingChildren();
    // Creates, fills and frames the buffer on first use; false on failure.
    bool ensureBuffer();
    // Stores the cells under the area, from the parent or the screen.
    void saveArea(const rect& area);
    // Gives the saved cells back.
    void restoreArea();
    // Copies cells into the parent (or the screen) without refreshing it.
    void putArea(const rect& area, const cell* cells);
    // Makes the window visible and puts it on top of its parent's shown
    // children (also when it was visible: it was drawn over them).
    void markShown();
    // Lets the parent pass its buffer on after putArea.
    void flushParent();
    // Reads cells from the parent (or the screen).
    void getArea(const rect& area, cell* cells);
    cellGrid grid() { return {cells_.data(), cols_, rows_}; }
    // Draws the frame characters into the existing buffer.
    void drawFrameCells();
    // Fills the buffer with the fill character and attribute.
    void fillBuffer();
    // The rectangle cut to the buffer.
    rect clipToBuffer(const rect& area) const;
    // What a cut window shows: the buffer's top left part, the frame at
    // the cut edges, the titles of its top and bottom rows centred again.
    std::vector<cell> shownCells() const;
    // The frame row `y` of the buffer as a frame `width_` wide shows it:
    // the text on it centred again, cut inside the corners.
    void refitFrameRow(std::vector<cell>& shown, int shownY, int y, framePart side) const;

    frameSpec frame_;
    std::vector<cell> cells_;  // cols_ x rows_, at least the shown size
    std::vector<cell> store_;
    rect storedArea_;
    bool stored_ = false;
    int visible_ = 0;
    int saveBackground_ = 1;
    int autoRefresh_ = 1;
    window* parent_;
    const frameSpec* schemes_;
    int schemeCount_;
    int schemeIndex_ = 0;
    std::function<void()> laidOut_;
    int cols_;              // buffer size: the shown size, more while cut
    int rows_;
    rect ownArea_;          // where and how large its owner made it
    point leastSize_;       // see setLeastSize
    bool fitting_ = false;  // a resize of fitInto's, not of the owner's
    bool childrenCut_ = false;  // see layOutFramingChildren
    rect childRoom_;
    bool hasChildRoom_ = false;
};

}  // namespace tui
