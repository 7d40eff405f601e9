/*
 * A file-wide count of open holds decides whether ShowChangeEnd keeps a message or shows it, and
 * the closing scope that drops the count to zero shows the kept ones.
 */
#include "change_holds.h"

#include "message_boxes.h"

namespace {

int holds = 0;

}  // namespace

ClosingScope ChangeHold(std::function<void()> giveBack)
{
    ++holds;
    return ClosingScope([giveBack = std::move(giveBack)] {
        if (giveBack)
            giveBack();
        if (--holds == 0)
            ShowKeptMessages();
    });
}

void ShowChangeEnd(const std::string& text, int error)
{
    if (holds > 0)
        KeepMessage(text, error);
    else
        ShowMessage(text.c_str(), error, 1);
}
