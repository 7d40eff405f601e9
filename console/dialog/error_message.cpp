/*
 * Turns the 32-bit error codes of the command library, the object model and the remote service
 * into catalog text, and shows them. The high 16 bits pick the class: object model codes look up
 * their low half in a table, controller codes are printed with a status name, and the read-only
 * refusal, a lost connection and a busy service each get a fixed message. Anything else is printed
 * as a number. ShowErrorCode and ShowRefusal send a lost connection to LeaveLostConnection instead
 * of a box.
 */
#include "error_message.h"

#include <bit>

#include "change_holds.h"
#include "lost_connection.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "str_printf.h"

namespace {

// Object model errors 0x04000000 + k and their messages.
struct ModelErrorText {
    int k;
    const char* key;
};
// A low half missing from this table falls through to the later checks in ErrorCodeText. k 5 and k
// 18 share one message.
constexpr ModelErrorText modelErrors[] = {
    {1, "M4005"},  {2, "M4006"},  {3, "M4007"},  {4, "M4008"},  {5, "M4009"},  {6, "M4010"},  {7, "M4011"},
    {8, "M4012"},  {9, "M4013"},  {10, "M4014"}, {11, "M4015"}, {12, "M4016"}, {13, "M4017"}, {14, "M4018"},
    {15, "M4019"}, {16, "M4020"}, {17, "M4021"}, {18, "M4009"}, {19, "M4027"}, {20, "M4028"}, {21, "M5025"},
    {22, "M4031"}, {23, "M4032"}, {24, "M4033"}, {33, "M4064"},
};

constexpr uint32_t modelClass = 0x0400;
constexpr uint32_t controllerClass = 0x0100;
constexpr uint32_t remoteClass = 0x2000;
constexpr uint32_t remoteReadOnly = 5;
constexpr int unknownStatus = 25;

}  // namespace

const char* ControllerStatusName(int16_t status)
{
    int index = unknownStatus;
    // Statuses -15..-1 take indexes 0..14, so -3 gives 12. A positive status takes 15 plus its
    // lowest set bit when that bit is below 10, so 0x0008 gives 18. Zero, anything below -15, and
    // a lowest bit of 10 or more (0x0400) keep index 25.
    if (status >= -15 && status <= -1) {
        index = 15 + status;
    } else if (status > 0) {
        const int bit = std::countr_zero(static_cast<uint16_t>(status));
        if (bit < 10)
            index = 15 + bit;
    }
    return ControllerStatusNames[index];
}

std::string ErrorCodeText(uint32_t code)
{
    const uint32_t high = code >> 16;
    const uint32_t low = code & 0xFFFF;
    if (high == modelClass)
        for (const ModelErrorText& e : modelErrors)
            if (static_cast<uint32_t>(e.k) == low)
                return MessageText(e.key);
    if (high == controllerClass) {
        // The low half is read as signed to pick the name but printed as unsigned, so -1 shows as
        // 65535 with the name at index 14.
        const int16_t status = static_cast<int16_t>(low);
        return tui::formatText(MessageText("M4004"), static_cast<uint16_t>(status), ControllerStatusName(status));
    }
    if (IsReadOnlyRefusal(code))
        return MessageText("M4040");
    if (ConnectionLost(code))
        return MessageText("M5082");
    if (BusyWithAnotherProgram(code))
        return MessageText("M4065");
    return tui::formatText(MessageText("M4003"), code);
}

void ShowErrorCode(uint32_t code)
{
    if (ConnectionLost(code))
        LeaveLostConnection();
    else
        ShowChangeEnd(ErrorCodeText(code), 0);
}

bool IsReadOnlyRefusal(uint32_t code)
{
    // With these constants the only match is 0x20000005.
    return code == (remoteClass << 16 | remoteReadOnly);
}

const char* RefusalText(uint32_t code, const char* key)
{
    return MessageText(IsReadOnlyRefusal(code) ? "M4040" : key);
}

void ShowRefusal(uint32_t code, const char* key, int error)
{
    if (ConnectionLost(code))
        LeaveLostConnection();
    else
        ShowChangeEnd(RefusalText(code, key), error);
}
