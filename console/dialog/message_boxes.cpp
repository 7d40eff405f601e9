/*
 * Holds the console's one-call message boxes, a queue of kept messages, and the single wait box.
 * Every box that waits for a key first shows the kept messages. It also lives inside a
 * WaitBoxPause, which takes the wait box down and brings it back afterwards from the saved text
 * and colours. waitBoxShown stays 1 through such a pause, so only CloseWaitBox ends the wait box.
 */
#include "message_boxes.h"

#include <deque>
#include <string>

#include "dialog_colors.h"
#include "dialog_screen.h"
#include "key_codes.h"
#include "msg_box.h"

namespace {

// waitText and waitError are kept so that a paused wait box can be opened again exactly as it was.
int waitBoxShown = 0;
std::string waitText;
int waitError = 0;

// The list ends with 0; ESC belongs to it so that a closed keyboard answers No.
const int yesNoKeys[] = {'Y', 'y', 'Z', 'z', 'N', 'n', tui::keyEsc, 0};

struct KeptMessage {
    std::string text;
    int error = 0;
};

std::deque<KeptMessage>& Kept()
{
    // A function-local static, built on first use.
    static std::deque<KeptMessage> kept;
    return kept;
}

tui::msgBoxStyle MessageStyle(int scheme, int centred)
{
    const uint8_t* set = ColorSet(scheme);
    tui::msgBoxStyle s;
    s.frameStyle = 4;
    s.frameAttr = set[colorFrame];
    s.fillAttr = set[colorFill];
    s.textAttr = set[colorText];
    s.fillChar = ' ';
    s.shadow = 1;
    s.centred = centred;
    return s;
}

// Puts what the root holds on the terminal.
void FlushRoot()
{
    // Switching auto refresh on is what puts the root on the terminal; setting the old value back
    // keeps the caller's mode.
    const int was = RootAutoRefresh();
    SetRootAutoRefresh(1);
    SetRootAutoRefresh(was);
}

void OpenWaitBox()
{
    const tui::msgBoxStyle style = MessageStyle(waitError ? schemeErrorWait : schemeInfoWait, 1);
    tui::msgBoxOpen(waitText.c_str(), &style, DialogRoot());
    FlushRoot();
}

// A box that waits for one of the keys, with the root flushing meanwhile.
int WaitForKeyAlone(const char* text, int scheme, int centred, const int* keys)
{
    WaitBoxPause pause;
    const tui::msgBoxStyle style = MessageStyle(scheme, centred);
    const int was = RootAutoRefresh();
    SetRootAutoRefresh(1);
    const int key = tui::msgBoxWait(text, &style, keys, DialogRoot());
    SetRootAutoRefresh(was);
    return key;
}

// The same once the kept messages have been shown.
int WaitForKey(const char* text, int scheme, int centred, const int* keys)
{
    // WaitForKeyAlone is used by ShowKeptMessages itself, which keeps it from recursing through
    // this function.
    ShowKeptMessages();
    return WaitForKeyAlone(text, scheme, centred, keys);
}

}  // namespace

void KeepMessage(const std::string& text, int error)
{
    Kept().push_back({text, error});
}

void ShowKeptMessages()
{
    while (!Kept().empty()) {
        // Each message is taken off the queue before it is shown, so a message kept while a box is
        // up is shown later in the same loop.
        const KeptMessage message = std::move(Kept().front());
        Kept().pop_front();
        WaitForKeyAlone(message.text.c_str(), message.error ? schemeError : schemeInfo, 1, nullptr);
    }
}

WaitBoxPause::WaitBoxPause()
{
    // The wait box is closed only if it is really open, and paused_ records that, so the
    // destructor reopens only what this pause closed.
    if (waitBoxShown && tui::msgBoxIsOpen()) {
        tui::msgBoxClose();
        FlushRoot();
        paused_ = true;
    }
}

WaitBoxPause::~WaitBoxPause()
{
    if (paused_ && waitBoxShown)
        OpenWaitBox();
}

void ShowMessage(const char* text, int error, int centred)
{
    WaitForKey(text, error ? schemeError : schemeInfo, centred, nullptr);
}

int AskYesNo(const char* question, int error)
{
    const int key = WaitForKey(question, error ? schemeError : schemeInfo, 1, yesNoKeys);
    // Any other result, including -1 when the box could not be shown, counts as No.
    return key == 'Y' || key == 'y' || key == 'Z' || key == 'z' ? 1 : 0;
}

int AskKey(const char* text, const int* keys, int error, int centred)
{
    return WaitForKey(text, error ? schemeError : schemeInfo, centred, keys);
}

void ShowWaitBox(const char* text, int error)
{
    if (waitBoxShown)
        tui::msgBoxClose();
    // A null text is stored as an empty string.
    waitText = text ? text : "";
    waitError = error;
    OpenWaitBox();
    waitBoxShown = 1;
}

void CloseWaitBox()
{
    tui::msgBoxClose();
    FlushRoot();
    waitBoxShown = 0;
}

int WaitBoxShown()
{
    return waitBoxShown;
}
