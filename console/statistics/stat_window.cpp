/*
 * Holds the frame that every statistics window shares: the sample loop, the log file and the
 * screen handling. A subclass calls Setup, then Begin, which shows the window, forces the parent's
 * auto refresh on and, when logging, opens the log and writes its header. It then alternates
 * WaitPeriod with its own sampling and LogSample, and finally calls End, which closes the log and
 * restores the parent's refresh setting. The constructor and fitInto repaint and rebuild the
 * window after a screen resize.
 */
#include "stat_window.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "console.h"
#include "console_screen.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_colors.h"
#include "error_message.h"
#include "host_system.h"
#include "input_box.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "pause.h"

namespace {

// period_ counts these steps, so the default period of 20 waits up to two seconds.
constexpr int sleepMs = 100;
constexpr int logNameLength = 64;

}  // namespace

CStatWindow::CStatWindow(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent)
    : window(area, frame, parent)
{
    // Shown again at a new screen size: the title, the bars' texts and the
    // status line drawn anew.
    setLaidOutHandler([this] {
        paint();
        ShowStatus();
    });
}

void CStatWindow::fitInto(const tui::rect& room)
{
    set(0, room.y());
    // Neither size is allowed below one cell.
    resize(std::max(1, room.width()), std::max(1, room.height()));
    // Rebuild needs the controller that Setup stores, so a window not yet set up is only resized.
    if (controller_)
        Rebuild();
}

void CStatWindow::Rebuild()
{
    bars_.clear();
    // Bars are dropped first, so Setup's AddBar calls start again with every slot free.
    Setup(*controller_, kind_, period_);
}

CStatWindow::~CStatWindow()
{
    if (log_)
        std::fclose(log_);
}

CStatBar* CStatWindow::AddBar(std::unique_ptr<CStatBar> bar)
{
    // When the vector is full, the unique_ptr parameter still owns the bar and deletes it on
    // return.
    if (bars_.size() >= statBarSlots)
        return nullptr;
    bars_.push_back(std::move(bar));
    return bars_.back().get();
}

const char* CStatWindow::AskLogFile()
{
    // The static buffer keeps the returned name valid after return; the next call overwrites it.
    static char name[logNameLength + 1];
    std::strncpy(name, defaultName_, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    InputDef def = {1, 11, 0, "Logfile: ", logNameLength};
    int key = tui::keyEsc;
    {
        CInputBox box(&def);
        if (box.Open(nullptr, nullptr)) {
            box.Edit(name);
            key = box.LastKey();
        }
    }
    // ESC, or an emptied name, switches logging off instead of opening a file.
    if (key == tui::keyEsc || name[0] == '\0') {
        logging_ = 0;
        return nullptr;
    }
    return name;
}

void CStatWindow::Begin()
{
    samples_ = 0;
    show();
    if (parent()) {
        // The parent's setting is kept so that End can restore it.
        rootAutoRefresh_ = parent()->autoRefresh();
        parent()->setAutoRefresh(1);
    }
    paint();
    SetStatusLine(0, "");
    ShowStatusWindowText(0, "");
    ShowStatus();
    if (logging_) {
        const char* name = AskLogFile();
        log_ = name ? std::fopen(name, "w") : nullptr;
        if (log_) {
            WriteLogHeader();
            controller_->UpdateStatistics(1);
            KeepLogging();
        } else {
            logging_ = 0;
        }
    }
    // Starts the interval column from the first bar's time, so the first logged interval counts
    // from Begin.
    if (!bars_.empty())
        lastLogged_ = bars_.front()->LastTime();
}

void CStatWindow::End()
{
    hide();
    if (logging_ && log_) {
        WriteLogTrailer();
        std::fclose(log_);
        log_ = nullptr;
    }
    SetStatusLine(1, nullptr);
    if (parent())
        parent()->setAutoRefresh(rootAutoRefresh_);
}

bool CStatWindow::WaitPeriod()
{
    bool end = false;
    // A pending ESC ends the wait only after every key waiting in that step has been read.
    for (int i = 0; i < period_ && !end; ++i) {
        ModelPauseMs(sleepMs);
        while (tui::keyPressed()) {
            const int key = tui::readKey();
            if (key == tui::keyEsc)
                end = true;
            else
                OnKey(key);
        }
    }
    return end;
}

bool CStatWindow::ReadSample()
{
    // Only a lost connection stops sampling; any other failed update keeps the loop running.
    if (controller_->UpdateStatistics(0) != 0 || !ConnectionLost(controller_->error))
        return true;
    ShowErrorCode(controller_->error);
    return false;
}

void CStatWindow::PaintTitle()
{
    clear(tui::rect(0, 0, cellsWidth(), cellsHeight()));
    // Centred by integer halving: a 17-character title in a 40-cell window starts at column 11.
    write((cellsWidth() - static_cast<int>(std::strlen(title_))) / 2, 0, title_, ColorSet(schemeDialog)[colorText]);
}

const char* CStatWindow::TypeName() const
{
    return controller_ ? controller_->info.typeName : "";
}

const char* CStatWindow::MachineName() const
{
    const CHostSystem* machine = CurrentMachine();
    return machine ? machine->name : "";
}

void CStatWindow::WriteLogIntro()
{
    const std::time_t now = std::time(nullptr);
    char date[32] = "";
    // ctime_r's text ends in a newline, so the Time line is followed by a blank line.
    ctime_r(&now, date);
    std::fprintf(log_, "%s\n\n", title_);
    std::fprintf(log_, "Controller: %s on %s\n", TypeName(), MachineName());
    std::fprintf(log_, "Time:       %s\n", date);
}

void CStatWindow::LogSample()
{
    if (!logging_ || !log_)
        return;
    WriteLogRow();
    KeepLogging();
}

bool CStatWindow::KeepLogging()
{
    if (std::fflush(log_) == 0 && !std::ferror(log_))
        return true;
    std::fclose(log_);
    log_ = nullptr;
    logging_ = 0;
    // Refresh is switched on so the message and the status text showing "Log: OFF" reach the
    // screen.
    setAutoRefresh(1);
    ShowMessage(MessageText("M5080"), 1, 1);
    ShowStatus();
    return false;
}

void CStatWindow::WriteLogInterval(uint32_t sampleTime)
{
    // Unsigned difference from the previous logged time: 1000 then 3500 writes 2500.
    std::fprintf(log_, "%10lu", static_cast<unsigned long>(sampleTime - lastLogged_));
    lastLogged_ = sampleTime;
}
