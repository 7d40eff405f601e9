/*
 * Draws a one-cell shadow below and to the right of a window by recolouring the cells already in
 * its parent or on the screen. Showing saves that larger area, darkens it, then draws the window.
 */
#include "shad_window.h"

#include <vector>

namespace tui {

int shadWindow::prepareBuffers()
{
    if (!ensureBuffer())
        return 0;
    // One cell wider and taller than the window, so that hiding also gives back the shadowed
    // cells.
    if (saveBackground_ && !visible_)
        saveArea(rect(x_, y_, width_ + 1, height_ + 1));
    return 1;
}

int shadWindow::show()
{
    if (!prepareBuffers())
        return 0;
    drawShadow();
    markShown();
    refresh();
    return 1;
}

void shadWindow::drawShadow()
{
    if (!shadow_)
        return;
    // For a 10x4 window at (2,3): row 7 from x 3 to 12, and column 12 from y 4 to 7.
    const rect below(x_ + 1, y_ + height_, width_, 1);
    const rect right(x_ + width_, y_ + 1, 1, height_);
    std::vector<cell> rowStrip(static_cast<size_t>(width_));
    std::vector<cell> colStrip(static_cast<size_t>(height_));
    getArea(below, rowStrip.data());
    getArea(right, colStrip.data());
    for (cell& c : rowStrip)
        c.attr = attrShadow;
    for (cell& c : colStrip)
        c.attr = attrShadow;
    putArea(below, rowStrip.data());
    putArea(right, colStrip.data());
    flushParent();
}

int shadWindow::setScheme(int index)
{
    int result = window::setScheme(index);
    if (visible_)
        drawShadow();
    return result;
}

}  // namespace tui
