/*
 * Re-reads a controller's configuration for the drive screens: a read that fails with a controller
 * status is tried again after a short pause, and the screen-level read wraps that retry in the
 * M2000 wait box.
 */
#include "configuration_read.h"

#include "controller.h"
#include "error_message.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "pause.h"

namespace {

constexpr int readRetries = 3;
constexpr int retryPauseMs = 200;

}  // namespace

int ReadRetrying(CController& controller, int (CController::*read)())
{
    int result = (controller.*read)();
    // Only the error word's upper 16 bits are compared, against CTLERR_CONTROLLER.
    for (int retry = 0; retry < readRetries && result <= 0 && (controller.error & 0xFFFF0000u) == CTLERR_CONTROLLER;
         ++retry) {
        ModelPauseMs(retryPauseMs);
        result = (controller.*read)();
    }
    return result;
}

int ReadConfigurationShowingFailure(CController& controller)
{
    ShowWaitBox(MessageText("M2000"), 0);
    const int read = ReadRetrying(controller, &CController::ReadConfiguration);
    CloseWaitBox();
    if (!read)
        ShowErrorCode(controller.error);
    return read;
}
