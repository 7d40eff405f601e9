/*
 * Builds a menu from a null-terminated array of strings. Entries starting with singleLine or
 * doubleLine become separator lines; the rest have their '&' hot-key markers taken out, and all
 * entries are padded to one width before the framed window is made. run shows the window and
 * selects the first selectable entry from the start index. keyLoop then feeds keys to key, which
 * moves current_ with select or decides an entry.
 */
#include "menu.h"

#include <algorithm>
#include <cstring>

namespace tui {

namespace {

// A string whose first byte is one of these is a separator, and its remaining bytes are a caption.
constexpr uint8_t singleLine = 0xC4;
constexpr uint8_t doubleLine = 0xCD;

bool isSeparatorText(const char* s)
{
    uint8_t first = static_cast<uint8_t>(s[0]);
    return first == singleLine || first == doubleLine;
}

// The text without '&' markers and the hot key's index (text position + 1).
void parseItem(const char* s, std::string& text, int& hotKey)
{
    // "Save &As" gives "Save As" with hotKey 6, and "A&&B" gives "A&B" with none; a second marker
    // or a trailing '&' is dropped.
    hotKey = 0;
    for (const char* p = s; *p; ++p) {
        if (*p != '&') {
            text += *p;
            continue;
        }
        if (p[1] == '&') {
            text += '&';  // a doubled '&' stands for one
            ++p;
        } else if (p[1] && hotKey == 0) {
            hotKey = static_cast<int>(text.size()) + 1;
        }
    }
}

int foldKey(int c)
{
    // Only ASCII lower-case letters are folded, so hot keys match in either case.
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

}  // namespace

menu::menu(point position, const menuStyle* style, window* parent) : framedBox(position, style, parent)
{
}

int menu::create(const char* const* items, const char* topTitle, const char* bottomTitle)
{
    win_.reset();
    items_.clear();
    textWidth_ = 0;
    // A null array gives an empty menu.
    for (const char* const* p = items; p && *p; ++p) {
        item it;
        if (isSeparatorText(*p)) {
            it.separator = true;
            it.text = *p;  // measured as line character plus caption
        } else {
            parseItem(*p, it.text, it.hotKey);
        }
        textWidth_ = std::max(textWidth_, static_cast<int>(it.text.size()));
        items_.push_back(std::move(it));
    }
    // A title wider than the items widens the box, so that the frame's corners
    // and top row are drawn whole around it.
    for (const char* title : {topTitle, bottomTitle})
        textWidth_ = std::max(textWidth_, title ? static_cast<int>(std::strlen(title)) : 0);
    for (item& it : items_) {
        if (it.separator) {
            const std::string caption = it.text.substr(1);
            const int len = static_cast<int>(caption.size());
            std::string line(textWidth_, it.text[0]);
            if (len > 0) {
                // The caption is centred over the line: with width 10, "Edit" starts at 3; a
                // longer caption is cut to the width from column 0.
                int start = len < textWidth_ ? (textWidth_ - len) / 2 : 0;
                line.replace(start, std::min(len, textWidth_ - start), caption, 0, std::min(len, textWidth_ - start));
            }
            it.text = line;
        } else {
            // Padding makes each row textWidth_ cells, so the selected attribute covers the whole
            // row.
            it.text.resize(textWidth_, static_cast<char>(style_.fillChar));
        }
    }
    setTitles(topTitle, bottomTitle);
    current_ = -1;
    dirty_ = 1;
    return createWindow(textWidth_, count()) ? 1 : 0;
}

uint8_t menu::itemAttribute(int index) const
{
    if (items_[index].separator)
        return style_.frameAttr;
    if (index == current_ && showSelection_)
        return style_.selectedAttr;
    return style_.textAttr;
}

int menu::isSelectable(int index) const
{
    return index >= 0 && index < count() && !items_[index].separator;
}

int menu::isShown(int index) const
{
    return index >= 0 && index < count();
}

int menu::show(int start)
{
    if (!win_)
        return 0;
    int result = win_->show();
    if (result) {
        start = std::clamp(start, 0, std::max(0, count() - 1));
        select(start, 1);
        paint();
    }
    return result;
}

void menu::paint()
{
    if (!dirty_ || !win_)
        return;
    const int wasAuto = win_->autoRefresh();
    win_->setAutoRefresh(0);
    const int x = frameInset();
    int row = x;
    for (int i = 0; i < count(); ++i) {
        if (!isShown(i))
            continue;
        const item& it = items_[i];
        const uint8_t attr = itemAttribute(i);
        win_->write(x, row, it.text, attr);
        if (!it.separator && it.hotKey > 0 && isSelectable(i)) {
            // The high four bits come from the row's attribute and the low four from hotKeyAttr:
            // 0x70 with 0x0E gives 0x7E.
            const uint8_t hotAttr = static_cast<uint8_t>((attr & 0xF0) | (style_.hotKeyAttr & 0x0F));
            win_->write(x + it.hotKey - 1, row, std::string_view(it.text).substr(it.hotKey - 1, 1), hotAttr);
        }
        ++row;
    }
    paintTitles();
    win_->setAutoRefresh(wasAuto);
    dirty_ = 0;
}

int menu::select(int index, int direction)
{
    int n = count();
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
        any = isShown(i) && isSelectable(i);
    // With nothing selectable, current_ becomes -1, which run reports as menuNothingSelectable.
    if (!any) {
        current_ = -1;
        return 0;
    }
    // Out-of-range indexes wrap, then the walk skips separators in the given direction: with
    // entries 0-3 and entry 1 a separator, Down from 0 lands on 2. The walk ends because a
    // selectable entry is known to exist.
    if (index < 0)
        index = n - 1;
    else if (index >= n)
        index = 0;
    while (!(isShown(index) && isSelectable(index)))
        index = direction == 1 ? (index + 1) % n : (index - 1 + n) % n;
    if (index != current_)
        dirty_ = 1;
    current_ = index;
    return current_ + 1;
}

int menu::key(int code)
{
    switch (code) {
    case keyEsc:
        return menuEscape;
    case keyDown:
        select(current_ + 1, 1);
        return menuUndecided;
    case keyUp:
        select(current_ - 1, -1);
        return menuUndecided;
    case keyEnter:
        return current_;
    default:
        break;
    }
    // Hot keys compare case-folded, and the first matching entry is decided at once, so with
    // duplicates the earlier one wins.
    const int want = foldKey(code);
    for (int i = 0; i < count(); ++i) {
        const item& it = items_[i];
        if (!isShown(i) || !isSelectable(i) || it.hotKey == 0)
            continue;
        if (foldKey(static_cast<uint8_t>(it.text[it.hotKey - 1])) == want) {
            current_ = i;
            dirty_ = 1;
            return i;
        }
    }
    return menuUndecided;
}

int menu::run(int start)
{
    if (!show(start))
        return menuShowFailed;
    if (current_ < 0)
        return menuNothingSelectable;
    return keyLoop([this](int code) { return menu::key(code); });
}

void menu::moveTo(int x, int y)
{
    // Kept even without a window, so the next create places the window here.
    position_ = point(x, y);
    if (win_)
        win_->moveTo(x, y);
}

point menu::size() const
{
    // The outer size, frame included; (0,0) before create.
    return win_ ? point(win_->width(), win_->height()) : point(0, 0);
}

}  // namespace tui
