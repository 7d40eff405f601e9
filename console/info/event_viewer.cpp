/*
 * Reads up to 100 events from the controller's store into a shared table and turns each into five
 * column texts. It shows them in a list box that fits the screen width: Enter opens one event's
 * details, F2 appends the list to a file and then clears the store, and F8 clears it after a
 * question. The table (events, eventCount), the column texts and timeShown are shared.
 * ReadEventList must run before BuildEventColumns, and both must run before a list box is built or
 * a file is written. After each clear the store is read again and the texts are rebuilt, and
 * ViewEvents builds a new list box on every pass so counts and widths stay current.
 */
#include "event_viewer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "byte_order.h"
#include "console.h"
#include "console_state.h"
#include "controller.h"
#include "controller_access.h"
#include "dialog_list.h"
#include "dialog_screen.h"
#include "error_message.h"
#include "host_system.h"
#include "input_box.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "str_printf.h"

namespace {

// Size of the table; a store holding more events lists only the first 100 read.
constexpr int maxEvents = 100;
constexpr int columnCount = 5;
constexpr int timeColumn = 1;
constexpr int textColumn = 4;
// Characters per line in the details box; WrapText breaks at the last blank within this width.
constexpr size_t detailWrapWidth = 50;
constexpr size_t eventDataController = 0;  // u16 in the event data
constexpr size_t eventDataNumber = 4;      // u16 in the event data
constexpr const char* eventLogBrand = "Tarvo";

// Per column: the list header, the printf format ColumnText uses, the width the list gives it, and
// the length its stored text is cut to (also the field width of the saved file's header line).
struct EventColumn {
    const char* header;
    const char* format;
    int shownWidth;
    int bufferWidth;
};
// Shown widths add up to 74, or 49 without the time column; e.g. in a list 60 wide with the time
// shown, the first four columns take 37 and the text column (37) is left out.
constexpr EventColumn columns[columnCount] = {
    {"Ctr", "%3d ", 4, 4},
    {"Time", "%s  ", 25, 25},
    {"Cnt", "%3d ", 4, 4},
    {"Evt", "%3d  ", 4, 4},
    {"Text", "%s", 37, 256},
};

// The events read last, the read first at index 0.
std::array<ControllerEvent, maxEvents> events;
// Number of valid entries in events; row r of columnTexts and of the list shows events[eventCount
// - 1 - r].
int eventCount = 0;
// Column texts by row (row 0 the event read last) and column.
std::vector<std::array<std::string, columnCount>> columnTexts;
// 1 when times are shown; set by ReadEventList and read by the column choice, the file writer and
// the details box.
int timeShown = 0;

// The event file name, offered again next time.
char eventFileName[65] = "raidevent.log";

// The file name input; shared in layout with the firmware update's path.
InputDef eventFileInput = {1, 11, 0, "Path: ", 64};

// Its width, position, visible rows and header line are set anew by BuildEventListBox on every
// build.
ListDef eventList = {1, 3, 0, 1, 76, 4, " Controller Events ", nullptr, "", {"%s", nullptr}};

// A time stamp as the C library's asctime text without its newline.
std::string TimeText(uint32_t stamp)
{
    const time_t t = static_cast<time_t>(stamp);
    tm local{};
    char text[64] = "";
    // If either conversion fails the text stays empty; asctime's 24 characters and newline fit the
    // buffer, and the newline is cut so the column's own padding follows directly.
    if (localtime_r(&t, &local) && asctime_r(&local, text)) {
        char* nl = std::strchr(text, '\n');
        if (nl)
            *nl = '\0';
    }
    return text;
}

// The event's text from two characters after its first ',' (bounded by its end).
std::string ListEventText(CController& controller, const ControllerEvent& e)
{
    char text[EVENT_TEXT_BUFFER_SIZE] = "";
    controller.GetEventText(&e, text, sizeof text);
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return text;
    const size_t length = std::strlen(text);
    // Example: "Disk 2, failed" has its ',' at 6, so the text starts at 8 with "failed"; a ',' as
    // the last character clamps the start to the length and gives an empty text.
    const size_t start = std::min(static_cast<size_t>(comma - text) + 2, length);
    return text + start;
}

// Fills the event table; the controller's error word tells a failed read
// (non-zero) from a store without (more) events (0).
int ReadEventList(CController& controller)
{
    // The first slot is reset and seeded with the first handle; each read uses the slot's handle
    // and leaves in it the next handle to read, which seeds the following slot.
    eventCount = 0;
    events[0] = ControllerEvent{};
    events[0].handle = EVENT_HANDLE_FIRST;
    for (;;) {
        // A failed read ends the list, and what came before it is kept; the caller tells failure
        // from an empty store by controller.error.
        if (!controller.ReadEvent(EVENT_CODE_BY_HANDLE, &events[static_cast<size_t>(eventCount)]))
            break;
        ++eventCount;
        if (eventCount == maxEvents)
            break;
        const uint32_t next = events[static_cast<size_t>(eventCount) - 1].handle;
        // A handle back at the first one means the whole store was walked.
        if (next == EVENT_HANDLE_FIRST)
            break;
        events[static_cast<size_t>(eventCount)] = ControllerEvent{};
        events[static_cast<size_t>(eventCount)].handle = next;
    }
    // Times are shown when the first event carries a time2 stamp, or always for an administrator.
    timeShown = (eventCount > 0 && events[0].record.time2 != 0) || Options().administrator ? 1 : 0;
    return eventCount;
}

// Drops every row and its memory; the list must not be built from columnTexts again until
// BuildEventColumns runs.
void FreeEventColumns()
{
    columnTexts.clear();
    columnTexts.shrink_to_fit();
}

// The formatted value of column c for an event, cut to the buffer width.
std::string ColumnText(CController& controller, const ControllerEvent& e, int c)
{
    std::string text;
    switch (c) {
    case 0:
        text = tui::formatText(columns[c].format, wire::get16(e.record.data, eventDataController));
        break;
    case timeColumn:
        text = tui::formatText(columns[c].format, TimeText(e.record.time2));
        break;
    case 2:
        text = tui::formatText(columns[c].format, e.record.count);
        break;
    case 3:
        text = tui::formatText(columns[c].format, wire::get16(e.record.data, eventDataNumber));
        break;
    default:
        text = ListEventText(controller, e);
        break;
    }
    // Only a few texts exceed their width; e.g. the time format adds two blanks to asctime's 24
    // characters and is cut to 25.
    if (text.size() > static_cast<size_t>(columns[c].bufferWidth))
        text.resize(static_cast<size_t>(columns[c].bufferWidth));
    return text;
}

int BuildEventColumns(CController& controller)
{
    try {
        columnTexts.clear();
        // Rows run opposite to reading order: row 0 holds the event read last.
        columnTexts.resize(static_cast<size_t>(eventCount));
        for (int r = 0; r < eventCount; ++r)
            for (int c = 0; c < columnCount; ++c)
                columnTexts[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                    ColumnText(controller, events[static_cast<size_t>(eventCount - 1 - r)], c);
    } catch (const std::bad_alloc&) {
        // On allocation failure the rows may be half filled; ViewEvents frees them.
        return 0;
    }
    return 1;
}

// The columns the list shows and its header.
struct ShownColumns {
    bool shown[columnCount] = {};
    std::string header;
};

ShownColumns ChooseColumns(int listWidth)
{
    ShownColumns s;
    int taken = 0;
    for (int c = 0; c < columnCount; ++c) {
        if (c == timeColumn && !timeShown)
            continue;
        // A column too wide for what is left is skipped, but a later, narrower one can still be
        // taken; each chosen header is padded to its shown width.
        if (taken + columns[c].shownWidth > listWidth)
            continue;
        taken += columns[c].shownWidth;
        s.shown[c] = true;
        std::string head = columns[c].header;
        head.resize(static_cast<size_t>(columns[c].shownWidth), ' ');
        s.header += head;
    }
    return s;
}

std::string EventLine(int row, const ShownColumns& s, int listWidth)
{
    // Width taken by the shown fixed columns; the text column gets the rest of the line.
    int others = 0;
    for (int c = 0; c < columnCount; ++c)
        if (s.shown[c] && c != textColumn)
            others += columns[c].shownWidth;
    std::string line;
    for (int c = 0; c < columnCount; ++c) {
        if (!s.shown[c])
            continue;
        const std::string& text = columnTexts[static_cast<size_t>(row)][static_cast<size_t>(c)];
        if (c == textColumn) {
            char fitted[EVENT_TEXT_BUFFER_SIZE + 4];
            // Example: a list 76 wide with all columns shown leaves 76 - 37 = 39, so a
            // 40-character text becomes its first 35 characters plus "...".
            FitEventText(text.c_str(), listWidth - others, fitted, sizeof fitted);
            line += fitted;
        } else {
            line += text;
        }
    }
    // The line is cut to the list width, and a negative width is taken as 0.
    if (line.size() > static_cast<size_t>(std::max(0, listWidth)))
        line.resize(static_cast<size_t>(std::max(0, listWidth)));
    return line;
}

CListBox* BuildEventListBox(std::string& header)
{
    // Width, column choice and header are worked out anew on each build, so the list follows a
    // changed screen.
    const int listWidth = RootWidth() - 4;
    eventList.width = listWidth;
    const ShownColumns s = ChooseColumns(listWidth);
    // The list's headLine points into the caller's string, so that string must outlive the list
    // box.
    header = s.header;
    // An empty store still gets one line, which carries message M0008.
    const int n = std::max(1, eventCount);
    const int rows = DialogScreenHeight();
    // Places the list around the middle but never above row 3; e.g. a height of 25 with 4 events
    // gives y 6 and 7 visible rows, while 100 events give y 3 and 20 rows.
    eventList.y = std::max(3, (rows / 2 - n) - 2);
    eventList.visible = std::min(n + 3, rows - 5);
    eventList.headLine = header.c_str();
    CListBox* list = new (std::nothrow) CListBox(&eventList, n, 1);
    if (!list)
        return nullptr;
    if (!list->IsOk()) {
        delete list;
        return nullptr;
    }
    if (eventCount == 0)
        list->SetLineText(0, MessageText("M0008"));
    for (int r = 0; r < eventCount; ++r)
        list->SetLineText(r, EventLine(r, s, listWidth).c_str());
    return list;
}

void ShowEventDetails(CController& controller, const ControllerEvent& e)
{
    // Severity comes from e.word; a source index outside the five names falls back to "unknown".
    const char* severity = e.word == EVENT_CRITICAL ? "critical" : e.word == EVENT_WARNING ? "warning" : "information";
    static const char* const sources[] = {"unknown", "asynchronous", "driver", "test", "synchronous"};
    const char* type = e.record.source < std::size(sources) ? sources[e.record.source] : "unknown";
    // The details show record.time, while the list's time column shows time2.
    std::string box;
    if (timeShown)
        box = tui::formatText("Time    : %s\nSeverity: %s\nType    : %s\n", TimeText(e.record.time), severity, type);
    else
        box = tui::formatText("Severity: %s\nType    : %s\n", severity, type);
    // Asynchronous events also name the controller service they came from.
    if (e.record.source == 1) {
        std::string origin;
        switch (e.record.service) {
        case 9:
            origin = "Controller (cache service)";
            break;
        case 3:
            origin = "Controller (raw service)";
            break;
        case 11:
            origin = "Controller (screen service)";
            break;
        default:
            origin = tui::formatText("Controller (service %d)", e.record.service);
            break;
        }
        box += tui::formatText("Origin  : %s\n", origin);
    }
    char text[EVENT_TEXT_BUFFER_SIZE] = "";
    controller.GetEventText(&e, text, sizeof text);
    WrapText(text, detailWrapWidth);
    box += "\nText:\n";
    box += text;
    // A critical event is shown as an error box.
    ShowMessage(box.c_str(), e.word == EVENT_CRITICAL ? 1 : 0, 0);
}

// Writes the list to the file; false on the first failing write.
bool WriteEvents(FILE* f, bool created, CController& controller)
{
    bool ok = true;
    // Once a write fails, ok stays false and every later put is skipped, so the first failure
    // decides the result.
    auto put = [&](const std::string& s) {
        if (ok && std::fputs(s.c_str(), f) == EOF)
            ok = false;
    };
    // A file that already existed gets rows only; the heading with machine, controller and column
    // headers is written once, at creation.
    if (created) {
        put(tui::formatText("%s RAID Controller event log\n", eventLogBrand));
        const time_t now = std::time(nullptr);
        tm local{};
        // Starts as "\n" so that a failed time conversion still ends the Time line.
        char stamp[64] = "\n";
        if (localtime_r(&now, &local))
            asctime_r(&local, stamp);
        put(tui::formatText("Time: %s", stamp));
        char ram[48];
        RamText(controller, ram, sizeof ram);
        const CHostSystem* machine = CurrentMachine();
        put(tui::formatText("%s on %s, %s, RAM %s, FW: %s\n\n", controller.info.typeName,
                            machine ? machine->name : "", controller.info.pciText, ram,
                            controller.info.firmwareText));
        for (int c = 0; c < columnCount; ++c) {
            if (c == timeColumn && !timeShown)
                continue;
            // Builds a left-justified field format from the buffer width, e.g. "%-4s" for width 4.
            const std::string format = tui::formatText("%%-%ds", columns[c].bufferWidth);
            put(tui::formatText(format.c_str(), columns[c].header));
        }
        put("\n");
    }
    // Rows are written from last to first, which puts the events in the order they were read.
    for (int r = eventCount - 1; r >= 0; --r) {
        for (int c = 0; c < columnCount; ++c)
            if (c != timeColumn || timeShown)
                put(columnTexts[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        put("\n");
    }
    return ok;
}

int SaveEvents(CController& controller)
{
    {
        // The input box lives only inside this block, so it is closed before the file is touched.
        CInputBox input(&eventFileInput);
        if (!input.Open("File: ", nullptr)) {
            ShowMessage(MessageText("M4000"), 1, 1);
            return 0;
        }
        // Edited in a copy, so ESC or an empty name leaves the name offered next time unchanged.
        char name[sizeof eventFileName];
        std::memcpy(name, eventFileName, sizeof name);
        input.Edit(name);
        if (input.LastKey() != tui::keyEnter || name[0] == '\0')
            return 0;
        std::memcpy(eventFileName, name, sizeof name);
    }
    struct stat st {};
    const bool exists = stat(eventFileName, &st) == 0;
    // An existing file is appended to; the same stat result decides whether the heading is
    // written.
    FILE* f = std::fopen(eventFileName, exists ? "a" : "w");
    if (!f) {
        ShowMessage(MessageText("M5055"), 1, 1);
        return 0;
    }
    const bool written = WriteEvents(f, !exists, controller);
    // Closing always runs, and a failed close counts as a failed save just like a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        ShowMessage(MessageText("M5055"), 1, 1);
        return 0;
    }
    return 1;
}

// Reads the event list and shows a failed read as the error it is, never as
// an empty store; 0 when the read failed before any event came (nothing to
// list), else 1 (what was read is listed).
int ReadEventsOrShowFailure(CController& controller)
{
    ReadEventList(controller);
    // controller.error after the read separates a failure from a store that simply ended.
    if (controller.error == 0)
        return 1;
    ShowErrorCode(controller.error);
    // A failure after some events still lists them, once the error has been shown.
    return eventCount > 0 ? 1 : 0;
}

// Clears the controller's events (a refusal is shown; the events then stay)
// and reads the list again; 0 as ReadEventsOrShowFailure.
int ClearAndReloadEvents(CController& controller)
{
    // A refused clear is shown, but the list is still read again so it shows what the store now
    // holds.
    if (!controller.ClearEvents())
        ShowErrorCode(controller.error);
    // The old rows are freed before the read changes eventCount, which indexes them.
    FreeEventColumns();
    if (!ReadEventsOrShowFailure(controller))
        return 0;
    BuildEventColumns(controller);
    return 1;
}

// F8 clears and F2 saves and then clears; -1 ends the list.
const int viewerKeys[] = {tui::keyF(8), tui::keyF(2), -1};

}  // namespace

// Breaks text in place: in each stretch longer than width, the last blank at or before index width
// becomes '\n'. With width 50 and a blank at 47, this gives a 47-character line and the scan goes
// on after it. A stretch without a blank is passed over width characters at a time and stays
// unbroken.
void WrapText(char* text, size_t width)
{
    if (!text || width == 0)
        return;
    char* rest = text;
    while (std::strlen(rest) > width) {
        char* blank = nullptr;
        // Checks indices from width down to 0; rest[width] exists because rest is longer than
        // width.
        for (size_t i = width + 1; i-- > 0;) {
            if (rest[i] == ' ') {
                blank = rest + i;
                break;
            }
        }
        if (blank) {
            *blank = '\n';
            rest = blank + 1;
        } else {
            rest += width;
        }
    }
}

// Text of room - 1 characters or more is cut to room - 4 characters plus "...", so it stays below
// room; a room of 4 or less leaves only "...". A null text counts as empty, and size 0 writes
// nothing.
void FitEventText(const char* text, int room, char* out, size_t size)
{
    if (size == 0)
        return;
    std::string t = text ? text : "";
    if (static_cast<int>(t.size()) >= room - 1)
        t = t.substr(0, static_cast<size_t>(std::max(0, room - 4))) + "...";
    tui::strPrintf(std::span<char>(out, size), "%s", t);
}

int ViewEvents(CController& controller)
{
    // A failed read with no events ends here with 0; an empty store still opens the list.
    if (!ReadEventsOrShowFailure(controller))
        return 0;
    // Texts that could not be built are freed and M5051 is shown.
    if (!BuildEventColumns(controller)) {
        FreeEventColumns();
        ShowMessage(MessageText("M5051"), 0, 1);
        return 0;
    }
    int line = 0;
    CListBox* list = nullptr;
    std::string header;
    // Each pass deletes the previous list box and builds a new one, because a clear or a screen
    // change alters rows and widths.
    for (;;) {
        delete list;
        list = BuildEventListBox(header);
        if (!list || !list->Open()) {
            delete list;
            FreeEventColumns();
            ShowMessage(MessageText("M5052"), 0, 1);
            return 0;
        }
        // The last chosen row is kept unless the list got shorter.
        if (line >= std::max(1, eventCount))
            line = 0;
        int key = 0;
        const int result = list->Run(line, viewerKeys, &key);
        // -3 is handled as a failure of the list (M5052); other negative results leave the viewer
        // normally.
        if (result == -3) {
            delete list;
            FreeEventColumns();
            ShowMessage(MessageText("M5052"), 0, 1);
            return 0;
        }
        if (result < 0)
            break;
        // The single line of an empty store offers nothing, so any key just redraws the list.
        if (eventCount == 0)
            continue;
        bool reloaded = true;
        // The store is cleared only after a successful save.
        if (key == tui::keyF(2)) {
            if (SaveEvents(controller))
                reloaded = ClearAndReloadEvents(controller) != 0;
        } else if (key == tui::keyF(8)) {
            if (AskYesNo(MessageText("M3103"), 0))
                reloaded = ClearAndReloadEvents(controller) != 0;
        } else {
            line = result;
            // Rows are reversed against the table, hence eventCount - 1 - result.
            ShowEventDetails(controller, events[static_cast<size_t>(eventCount - 1 - result)]);
        }
        // A reload that failed before any event came leaves nothing to list, so the viewer ends
        // with 0.
        if (!reloaded) {
            delete list;
            FreeEventColumns();
            return 0;
        }
    }
    delete list;
    FreeEventColumns();
    return 1;
}
