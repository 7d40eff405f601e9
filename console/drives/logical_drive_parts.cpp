/*
 * Formats and asks for logical drive values in the text UI: the list layout, a drive's visible
 * name, the label of what it belongs to, its list line, a browse list of its disks, and input
 * boxes for a name and a size in MB. LogicalDriveHostLabel and the name check write into the
 * shared text buffer, so the label pointer is only good until the buffer is next written.
 * SetLogicalDriveLine therefore copies the label into a string before it builds the line.
 */
#include "logical_drive_parts.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "byte_order.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_list.h"
#include "disk_lines.h"
#include "input_box.h"
#include "key_codes.h"
#include "log_drive.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "record_values.h"
#include "str_printf.h"
#include "visible_text.h"

namespace {

// 2^20, used below to give the reserved area in whole megabytes.
constexpr uint32_t megabyte = 1048576;

// The fields follow the argument order of SetLogicalDriveLine: marker, shared flag, number, name,
// state, attributes, capacity in MB, type and label.
ListDef driveList = {1, 5, 0, 1, 76, -1, nullptr, nullptr,
                     "   No. Name     Status        Attr.      Capacity  Type      belongs to ",
                     {"%c %c%-3d %-8s %-14s%-9s%7ld MB  %-9s %s", nullptr}};
InputDef sizeInput = {20, 11, 0, "Drive Size (%ld..%ld MB): ", 10};

}  // namespace

std::string DriveName(const CLogDrive& d)
{
    return VisibleText(d.GetName(), nameSize);
}

// At most 7 characters are copied into the 8-byte buffer, so the name stays terminated. Any key
// but Enter returns false silently. An empty name, or one starting with a space, shows M4050 and
// returns false.
bool AskDriveName(InputDef& def, const std::string& current, char (&text)[8])
{
    CInputBox box(&def);
    if (!box.Open(nullptr, nullptr)) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return false;
    }
    std::memset(text, 0, sizeof text);
    std::strncpy(text, current.c_str(), sizeof text - 1);
    box.Edit(text);
    if (box.LastKey() != tui::keyEnter)
        return false;
    if (text[0] == '\0' || text[0] == ' ') {
        tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M4050"), text);
        ShowMessage(SharedText(), 1, 1);
        return false;
    }
    return true;
}

ListDef* DriveListDef()
{
    return &driveList;
}

// The first case that holds wins: RAID-1, then array, then first host drive, then pool hot fix. If
// none holds, the label is empty.
const char* LogicalDriveHostLabel(const CController& controller, const CLogDrive& drive)
{
    const std::span<char> out(SharedText(), sharedTextSize);
    out[0] = '\0';
    if (drive.mirrorIndex >= 0 && drive.mirrorIndex < controller.mirrorDrives.count)
        tui::strPrintf(out, "RAID-1 %d", controller.mirrorDrives[drive.mirrorIndex].mirrorNumber);
    else if (drive.arrayIndex >= 0 && drive.arrayIndex < controller.arrayDrives.count)
        tui::strPrintf(out, "Array  %d", controller.arrayDrives[drive.arrayIndex].arrayNumber);
    else if (drive.hostDrives.count > 0 && drive.hostDrives[0] < controller.hostDrives.count)
        tui::strPrintf(out, "Host   %d", controller.hostDrives[drive.hostDrives[0]].hostDriveNumber);
    else if (drive.IsPoolHotFix())
        tui::strPrintf(out, "%s", MessageText("M1027"));
    return SharedText();
}

void SetLogicalDriveLine(CListBox& list, int line, const CController& controller, const CLogDrive& drive,
                         char marker)
{
    const int number = drive.GetNumber();
    const char* state = drive.stateText;
    const char* type = drive.kindText;
    // A RAID-1 component shows the RAID-1 drive's state and type instead of its own.
    if (drive.mirrorIndex >= 0 && drive.mirrorIndex < controller.mirrorDrives.count) {
        state = controller.mirrorDrives[drive.mirrorIndex].stateText;
        type = controller.mirrorDrives[drive.mirrorIndex].typeText;
    }
    const std::string label = LogicalDriveHostLabel(controller, drive);
    // Shifting right by 11 divides by 2048; for example, 4194304 >> 11 = 2048 for the MB column. A
    // number with sharedBit set shows 's' and only its masked part.
    list.SetLine(line, marker, (number & sharedBit) ? 's' : ' ', number & numberMask, DriveName(drive), state,
                 drive.attributeText, static_cast<long>(wire::get32(drive.GetInfo(), LDINFO_CAPACITY) >> 11),
                 type, label);
}

int ShowLogicalDriveDisks(CController& controller, const CLogDrive& drive)
{
    CListBox list(DiskListDef(controller), drive.disks.count, 1);
    if (!list.IsOk() || !list.Open(MessageText("M1031"))) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 1;
    }
    // A disk index out of range leaves its line unset.
    for (int i = 0; i < drive.disks.count; ++i)
        if (drive.disks[i] >= 0 && drive.disks[i] < controller.physDrives.count)
            list.SetLine(i, ' ', DiskLineText(controller, controller.physDrives[drive.disks[i]]));
    int line = 0;
    // A non-negative result becomes the next start line. -3 shows M4000 before closing, and any
    // other negative just closes; the function always returns 1.
    for (;;) {
        const int result = list.Run(line);
        if (result < 0) {
            if (result == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        line = result;
    }
}

long AskDriveSize(const CController& controller, long largest, long current)
{
    // From that firmware version on, the smallest size is one above the reserved area in whole MB;
    // a reserved value of 3 * 1048576 + 5 gives 4. Older firmware allows 1.
    const long smallest =
        controller.FirmwareVersion() >= 0x1F0000
            ? static_cast<long>(wire::get32(controller.boardDetails, boardDetailsReservedArea) / megabyte) + 1
            : 1;
    char prompt[64];
    tui::strPrintf(prompt, sizeInput.prompt, smallest, largest);
    for (;;) {
        CInputBox box(&sizeInput);
        if (!box.Open(prompt, nullptr))
            return -1;
        char text[16];
        tui::strPrintf(text, "%ld", current);
        // Only 11 of the 16 characters can be edited.
        box.Edit(std::span<char>(text, 11));
        // Leaving with any key but Enter keeps the current size.
        if (box.LastKey() != tui::keyEnter)
            return current;
        char* end = nullptr;
        const unsigned long size = std::strtoul(text, &end, 10);
        // The text must start with a digit (strtoul alone would accept a sign or leading space),
        // be wholly consumed and lie in range. Otherwise the box opens again; with the range
        // 5..100, "200" asks again.
        if (text[0] >= '0' && text[0] <= '9' && end != nullptr && *end == '\0' &&
            size >= static_cast<unsigned long>(smallest) && size <= static_cast<unsigned long>(largest))
            return static_cast<long>(size);
    }
}
