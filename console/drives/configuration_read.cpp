#include "configuration_read.h"

#include "controller.h"
#include "error_message.h"
#include "message_boxes.h"
#include "message_catalog.h"

int ReadConfigurationShowingFailure(CController& controller)
{
    ShowWaitBox(MessageText("M2000"), 0);
    const int read = controller.ReadConfiguration();
    CloseWaitBox();
    if (!read)
        ShowErrorCode(controller.error);
    return read;
}
