#include "lost_connection.h"

#include "console.h"
#include "end_signals.h"
#include "message_boxes.h"
#include "message_catalog.h"

namespace {

bool leaving = false;

}  // namespace

void LeaveLostConnection()
{
    if (leaving || ConsoleEnding())
        return;
    ShowMessage(MessageText("M5082"), 0, 1);
    leaving = true;
    tui::closeKeyboard();
}

bool EndLeavingLostConnection()
{
    if (!leaving)
        return false;
    leaving = false;
    tui::reopenKeyboard();
    // A signal that asked the console to end meanwhile still ends it.
    if (EndSignal() != 0)
        tui::closeKeyboard();
    else
        tui::flushKeys();
    return true;
}
