/*
 * Shows a list of text lines in a framed tui::headlineRoll placed at a dialog cascade level. The
 * constructor enters the level, copies the colour set, picks a position (from the record or the
 * cascade) and builds the roll. Open then gives the roll the line count and a callback that reads
 * lines_. SetLineV and SetLineText only store text and mark it stale; Show and Run repaint it. Run
 * waits for keys and records the choice, and every call that touches the roll first checks that
 * both construction and Open succeeded.
 */
#include "dialog_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dialog_cascade.h"
#include "dialog_colors.h"
#include "dialog_keys.h"
#include "dialog_records.h"
#include "dialog_screen.h"
#include "message_boxes.h"

CListBox::CListBox(ListDef* def, int lineCount, int useRecordPosition)
    : def_(def), lineCount_(std::max(0, lineCount))
{
    // The list level and the dialog level are entered before any check, because the destructor
    // always leaves them, even when def is null.
    ++Cascade().listLevel;
    level_ = EnterDialogLevel();
    std::memcpy(colors_, ColorSet(def ? def->scheme : 0), sizeof colors_);
    if (!def || !DialogLevelUsable(level_))
        return;
    tui::headlineRollStyle style;
    style.frameStyle = 4;
    style.frameAttr = colors_[colorFrame];
    style.fillAttr = colors_[colorFill];
    style.textAttr = colors_[colorText];
    style.fillChar = ' ';
    style.selectedAttr = colors_[colorSelected];
    style.shadow = 1;
    style.width = def->width;
    // A visible count of -1, or one larger than the line count, shows every line. For example,
    // visible 10 with 4 lines shows 4, and with 20 lines shows 10.
    style.visible = def->visible == -1 || lineCount_ < def->visible ? lineCount_ : def->visible;
    style.headCount = def->headCount;
    style.headAttr = colors_[colorHeadLine];
    style.headMode = 0;
    headCount_ = std::max(0, def->headCount);

    DialogCascade& c = Cascade();
    const int width = DialogScreenWidth();
    const int height = DialogScreenHeight();
    if (useRecordPosition) {
        c.x[level_] = def->x;
        c.y[level_] = def->y;
        // Three extra rows are kept for the frame. With height 25, y 15 and visible 10, 15+10+3 ≥
        // 25, so visible becomes 25−15−4 = 6.
        if (c.y[level_] + style.visible + 3 >= height)
            style.visible = height - c.y[level_] - 4;
    } else {
        CascadePosition(level_);
        if (style.width + c.x[level_] + 2 >= width)
            c.x[level_] = 1;
        // A box that would pass the bottom moves to row 4. If even that leaves no room, rows are
        // cut: with height 20 and visible 14, 20−14−3 = 3 ≤ 4, so visible becomes 12.
        if (style.visible + c.y[level_] + 3 >= height) {
            c.y[level_] = 4;
            if (height - style.visible - 3 <= 4)
                style.visible = height - 8;
        }
    }
    // Formats are counted up to the first null entry or listDefFormats, whichever comes first.
    while (formatCount_ < listDefFormats && def->formats[formatCount_])
        ++formatCount_;
    try {
        roll_ = std::make_unique<tui::headlineRoll>(tui::point(c.x[level_], c.y[level_]), &style, DialogRoot());
        lines_.resize(static_cast<size_t>(lineCount_));
    } catch (const std::bad_alloc&) {
        // ok_ stays 0 here, so Open and the line setters refuse.
        return;
    }
    ok_ = 1;
}

CListBox::~CListBox()
{
    roll_.reset();
    LeaveDialogLevel();
    if (Cascade().listLevel > 0)
        --Cascade().listLevel;
}

const char* CListBox::LineText(int line) const
{
    // Lines out of range, or never set, give null to the roll.
    if (line < 0 || line >= static_cast<int>(lines_.size()) || !lines_[line])
        return nullptr;
    return lines_[line]->c_str();
}

int CListBox::Open(const char* title, const char* hint, const char* headLine, int lineCount)
{
    if (!ok_)
        return 0;
    // -1 keeps the count given at construction. Any other value resizes lines_, and the texts of
    // lines that remain are kept.
    if (lineCount != -1) {
        lineCount_ = std::max(0, lineCount);
        try {
            lines_.resize(static_cast<size_t>(lineCount_));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    const char* heads[2] = {headLine ? headLine : def_->headLine, nullptr};
    // The callback captures this, so the roll reads lines_ directly for as long as the box lives.
    created_ = roll_->open(lineCount_, [this](int line) { return LineText(line); }, heads,
                           title ? title : def_->title, hint ? hint : def_->hint) == 1;
    return created_ ? 1 : 0;
}

int CListBox::Run(int startLine, const int* keys, int* keyOut, int preset, int cursor)
{
    if (!Created() || !roll_->showAt(startLine))
        return -3;
    roll_->setFrameAttr(colors_[colorFrame]);
    // Messages kept during a change are shown before the loop waits on the person.
    ShowKeptMessages();
    SetRootAutoRefresh(1);
    tui::headlineRoll& r = *roll_;
    RepaintIfStale();
    const tui::point oldCursor = tui::cursorPosition();
    const int wasVisible = tui::cursorVisible();
    auto paint = [&] {
        r.paint();
        if (cursor) {
            // The cursor goes after painting: drawing puts it back home.
            tui::cursorOn();
            // The column is one past the frame. The row is the current line's place below the top,
            // plus the frame row and the head lines.
            tui::moveCursor(r.screenPosition() + tui::point(1, r.current() - r.top() + 1 + headCount_));
        }
    };
    const int result = DialogKeyLoop(
        keys, keyOut, preset, paint, [&](int key) { return r.key(key); }, [&] { return r.current(); });
    if (cursor) {
        if (!wasVisible)
            tui::cursorOff();
        tui::moveCursor(oldCursor);
    }
    // The selection is stored only when the loop returns a non-negative result.
    if (result >= 0)
        StoreSelection(level_, r.current() + 2);
    SetRootAutoRefresh(0);
    r.setFrameAttr(colors_[colorInactiveFrame]);
    return result;
}

int CListBox::SetLineV(int line, std::span<const tui::fmtArg> args)
{
    if (!ok_ || line < 0 || line >= lineCount_ || formatCount_ == 0)
        return 0;
    char buffer[formatBufferSize];
    tui::strVPrintf(buffer, def_->formats[std::min(line, formatCount_ - 1)], args);
    return SetLineText(line, buffer);
}

int CListBox::SetLineText(int line, const char* text)
{
    if (!ok_ || line < 0 || line >= lineCount_)
        return 0;
    lines_[line] = std::string(text ? text : "");
    // Nothing is drawn here; Show or Run repaint once, and only while the roll is visible.
    stale_ = true;
    return 1;
}

int CListBox::CurrentLine() const
{
    return Created() ? std::max(0, roll_->current()) : 0;
}

void CListBox::Show()
{
    if (Created() && roll_->show())
        RepaintIfStale();
}

void CListBox::RepaintIfStale()
{
    if (stale_ && roll_->isVisible()) {
        stale_ = false;
        roll_->repaint();
    }
}

void CListBox::Hide()
{
    if (Created())
        roll_->hide();
}

void CListBox::SetShowSelection(int flag)
{
    if (Created())
        roll_->setShowSelection(flag);
}

void CListBox::SetFrameAttr(uint8_t attr)
{
    if (Created())
        roll_->setFrameAttr(attr);
}
