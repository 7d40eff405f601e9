/*
 * Shows one message box at a time, held in openBox. msgBoxOpen sizes the box from its
 * newline-split text, centres it in the parent or the screen and writes the lines. msgBoxClose
 * destroys it, and msgBoxWait opens a box, reads keys until one is accepted, then closes it.
 */
#include "msg_box.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "console.h"
#include "shad_window.h"

namespace tui {

namespace {

std::unique_ptr<window> openBox;

// Text of a, newline, b, newline splits into a, b and an empty third row; empty text gives one
// empty row.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

bool keyAccepted(const int* keys, int key)
{
    // A null list, or one whose first entry is 0, accepts every key; otherwise the list ends at
    // its first zero.
    if (!keys || keys[0] == 0)
        return true;
    for (const int* k = keys; *k; ++k)
        if (*k == key)
            return true;
    return false;
}

}  // namespace

int msgBoxOpen(const char* text, const msgBoxStyle* style, window* parent)
{
    // A call while a box is open only closes that box and reports failure.
    if (openBox) {
        openBox.reset();
        return 0;
    }
    const msgBoxStyle s = style ? *style : msgBoxStyle{};
    const std::vector<std::string_view> lines = splitLines(text ? text : "");
    int width = 1;
    for (std::string_view line : lines)
        width = std::max(width, static_cast<int>(line.size()));
    int rows = static_cast<int>(lines.size());

    // The box takes its size from its text, centred in the parent and kept
    // below the top of the room the parent keeps for windows; where the room
    // cannot hold it, it is cut there inside its frame and shows all of its
    // text once laid out at a size with room.
    point area = parent ? point(parent->cellsWidth(), parent->cellsHeight()) : screenExtent();
    const rect room = parent ? parent->childRoom() : rect(0, 0, area.x(), area.y());
    const bool framed = hasFrame(s.frameStyle);
    const int inset = framed ? 1 : 0;
    // On 80x25, a framed text 20 wide and 3 rows tall gets a box at (29,10) sized 22x5.
    rect box(std::max(0, (area.x() - width) / 2 - inset), std::max(0, (area.y() - rows) / 2 - inset),
             width + 2 * inset, rows + 2 * inset);
    // The box is only moved down to the room's top; its column stays.
    if (box.y() < room.y())
        box = rect(box.x(), room.y(), box.width(), box.height());

    const frameSpec frame = s.frame();
    try {
        if (s.shadow == 1)
            openBox = std::make_unique<shadWindow>(box, &frame, parent);
        else
            openBox = std::make_unique<window>(box, &frame, parent);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    openBox->fitInto(room);
    // A box that cannot be shown is dropped at once.
    if (!openBox->show()) {
        openBox.reset();
        return 0;
    }
    const int wasAuto = openBox->autoRefresh();
    // Auto-refresh is off while the lines are written, and its former setting is given back
    // afterwards.
    openBox->setAutoRefresh(0);
    for (int i = 0; i < rows; ++i) {
        const std::string_view line = lines[i].substr(0, width);
        if (s.centred == 1)
            openBox->writeCenteredText(inset + i, line);
        else
            openBox->writeText(inset, inset + i, line);
    }
    openBox->setAutoRefresh(wasAuto);
    return 1;
}

void msgBoxClose()
{
    openBox.reset();
}

int msgBoxIsOpen()
{
    return openBox ? 1 : 0;
}

int msgBoxWait(const char* text, const msgBoxStyle* style, const int* keys, window* parent)
{
    // So -1 also follows when a box was already open, which this call then closes.
    if (!msgBoxOpen(text, style, parent))
        return -1;
    int key;
    do
        key = readKey();
    while (!keyAccepted(keys, key));
    msgBoxClose();
    return key;
}

}  // namespace tui
