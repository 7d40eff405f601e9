#include "console_screen.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "console.h"
#include "console_state.h"
#include "console_texts.h"
#include "dialog_screen.h"
#include "frame_styles.h"
#include "message_catalog.h"
#include "str_printf.h"
#include "window.h"

namespace {

// The background: frame style 0, attribute 0x78, the light shade.
const tui::frameSpec backgroundFrame{0, 0x00, 0x78, 0x78, 0xB0};
constexpr int titleRows = 4;

// A status text, or the function that makes it for a width.
struct ConsoleStatusText {
    std::string text;
    StatusFitter fit;
    // The text for a status window of the width, cut at its edge.
    std::string For(int width) const
    {
        std::string shown = fit ? fit(width) : text;
        shown.resize(std::min(shown.size(), static_cast<size_t>(std::max(width, 0))));
        return shown;
    }
};

// The title box: the full width of the screen, its lines centred anew.
class ConsoleTitleWindow : public tui::window {
public:
    using window::window;
    void fitInto(const tui::rect& room) override;
};

// The status line: the last row of the screen, its text fitted anew.
class ConsoleStatusWindow : public tui::window {
public:
    using window::window;
    void fitInto(const tui::rect& room) override;
};

struct ConsoleScreen {
    std::unique_ptr<tui::window> background;
    std::unique_ptr<tui::window> title;
    std::unique_ptr<tui::window> status;
    ConsoleStatusText statusText;
    ConsoleStatusText previousText;
    int columns = 0;
    int rows = 0;
};

ConsoleScreen screen;

// The terminal's columns and rows; rows of 0 or above 100 count as 25.
void TerminalSize(int& columns, int& rows)
{
    tui::screenSize(columns, rows);
    if (rows <= 0 || rows > 100)
        rows = 25;
}

// Line y of the title window, centred between its side borders and cut
// where it would reach them.
void WriteTitleLine(int y, std::string_view text)
{
    const size_t inside = static_cast<size_t>(std::max(screen.title->cellsWidth() - 2, 0));
    text = text.substr(0, inside);
    screen.title->writeText(1 + static_cast<int>(inside - text.size()) / 2, y, text);
}

// The title window's two lines, centred.
void WriteTitle()
{
    char line[160];
    screen.title->clear(tui::rect(1, 1, std::max(screen.title->cellsWidth() - 2, 0), titleRows - 2));
    WriteTitleLine(1, VersionLine(line));
    tui::strPrintf(line, MessageText("M1001"), CompanyNameText());
    WriteTitleLine(2, line);
}

// The status window's row: its fill, then the current text.
void WriteStatus()
{
    tui::window& w = *screen.status;
    w.fill(0, 0, w.cellsWidth(), w.frame().fillChar, w.frame().fillAttr);
    w.writeText(0, 0, screen.statusText.For(w.cellsWidth()));
    w.refresh();
}

void ConsoleTitleWindow::fitInto(const tui::rect& room)
{
    set(0, 0);
    resize(room.width(), titleRows);
    WriteTitle();
}

void ConsoleStatusWindow::fitInto(const tui::rect& room)
{
    set(0, screen.rows - 1);
    resize(room.width(), 1);
    WriteStatus();
}

// Where dialogs lie at the size: between the title box and the status line.
tui::rect DialogRoom(int columns, int rows)
{
    return tui::rect(0, titleRows, columns, std::max(1, rows - 1 - titleRows));
}

// Builds the windows at the given size; false when one could not be shown.
bool BuildWindows(int columns, int rows)
{
    try {
        screen.background = std::make_unique<tui::window>(tui::rect(0, 0, columns, rows), &backgroundFrame);
        screen.background->setAutoRefresh(0);
        // Dialogs keep off the title box and the status line.
        screen.background->setChildRoom(DialogRoom(columns, rows));
        SetDialogScreen(screen.background.get(), columns, rows);
        if (!screen.background->show())
            return false;
        screen.title = std::make_unique<ConsoleTitleWindow>(tui::rect(0, 0, columns, titleRows), &TitleWindowFrame(),
                                                     screen.background.get());
        if (!screen.title->show())
            return false;
        WriteTitle();
        screen.status = std::make_unique<ConsoleStatusWindow>(tui::rect(0, rows - 1, columns, 1), &StatusLineFrame(),
                                                      screen.background.get());
        if (!screen.status->show())
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    screen.columns = columns;
    screen.rows = rows;
    WriteStatus();
    screen.background->setAutoRefresh(1);
    screen.background->setAutoRefresh(0);
    return true;
}

// A new terminal size: the background takes it and everything on it is
// laid out again, bottom to top: the title box and the status line fitted
// anew, every open dialog kept inside the screen.
void FollowResize()
{
    if (!screen.background || !screen.title || !screen.status)
        return;
    int columns = 0, rows = 0;
    TerminalSize(columns, rows);
    if (columns <= 0)
        return;
    screen.columns = columns;
    screen.rows = rows;
    SetDialogScreen(screen.background.get(), columns, rows);
    const int autoRefresh = screen.background->autoRefresh();
    // Dialogs keep off the status line and, where they fit below it, off
    // the title box, as they do when they open.
    screen.background->layoutAnew(columns, rows, DialogRoom(columns, rows));
    screen.background->setAutoRefresh(1);
    screen.background->setAutoRefresh(autoRefresh);
}

}  // namespace

int CreateScreen()
{
    tui::cursorOff();
    int columns = 0, rows = 0;
    TerminalSize(columns, rows);
    if (columns <= 0 || !BuildWindows(columns, rows)) {
        DestroyScreen();
        return 0;
    }
    tui::setResizeHandler(FollowResize);
    return 1;
}

void DestroyScreen()
{
    tui::setResizeHandler(nullptr);
    if (screen.status)
        screen.status->hide();
    if (screen.title)
        screen.title->hide();
    screen.status.reset();
    screen.title.reset();
    if (screen.background)
        screen.background->hide();
    SetDialogScreen(nullptr, 0, 0);
    screen.background.reset();
    screen.statusText = {};
    screen.previousText = {};
    tui::cursorOn();
}

namespace {

// Shows the current text.
void ShowStatusText()
{
    if (!screen.status)
        return;
    WriteStatus();
    const int autoRefresh = screen.background->autoRefresh();
    screen.background->setAutoRefresh(1);  // flushes the row to the terminal
    screen.background->setAutoRefresh(autoRefresh);
}

}  // namespace

void SetStatusLine(int restore, const char* text)
{
    if (restore) {
        screen.statusText = screen.previousText;
    } else {
        screen.previousText = std::move(screen.statusText);
        screen.statusText = {text ? text : "", nullptr};
    }
    ShowStatusText();
}

void SetFittedStatusLine(StatusFitter fit)
{
    screen.previousText = std::move(screen.statusText);
    screen.statusText = {"", std::move(fit)};
    ShowStatusText();
}

int StatusLineWidth()
{
    return screen.status ? screen.columns : 0;
}

void ShowStatusWindowText(int column, const char* text)
{
    if (!screen.status)
        return;
    tui::window& w = *screen.status;
    // The row is blanked and written as one change: the terminal never
    // shows it empty between the two.
    const int ownRefresh = w.autoRefresh();
    w.setAutoRefresh(0);
    w.fill(0, 0, w.cellsWidth(), w.frame().fillChar, w.frame().fillAttr);
    w.writeText(column, 0, text ? text : "");
    w.setAutoRefresh(ownRefresh);
    const int autoRefresh = screen.background->autoRefresh();
    screen.background->setAutoRefresh(1);
    screen.background->setAutoRefresh(autoRefresh);
}
