#include "host_drive_lookup.h"

#include "messages.h"
#include "model_errors.h"

namespace {

// Reads of the configuration a command tries; a drive that fails every one
// of them is a fault of the controller rather than another program's delete.
constexpr int kReadTries = 3;
// The controller's answer to a request for a drive it does not have.
constexpr uint16_t kStatusNoSuchDrive = 0x0006;

// The index of host drive `number` in the lists read, or -1 after the message.
int Lookup(const CController& controller, int number)
{
    if (controller.hostDrives.count == 0) {
        Emit("INFO: Controller has no Host drives. Action Aborted\n");
        return -1;
    }
    const int index = controller.FindHostDrive(number);
    if (index < 0)
        Emit("ERROR: Invalid Host Drive specified. Action Aborted.\n");
    return index;
}

}  // namespace

bool ReadConfigurationAgain(CController& controller)
{
    for (int tries = 1;; ++tries) {
        if (controller.Refresh())
            return true;
        // The read lists the drives first and then asks for each of them:
        // a drive it listed that is gone by its next request was removed
        // by another program meanwhile.
        if (!IsControllerStatus(controller.error, kStatusNoSuchDrive) || tries == kReadTries) {
            PrintErrorCode(controller.error);
            return false;
        }
    }
}

int FindHostDrive(CController& controller, int number)
{
    if (!ReadConfigurationAgain(controller))
        return kHostDriveReadFailed;
    return Lookup(controller, number);
}

int FindHostDriveToChange(CController& controller, int number)
{
    if (!ReadConfigurationAgain(controller))
        return kHostDriveReadFailed;
    if (controller.FindHostDrive(number) < 0)
        controller.GiveBackStaleAccess();
    return Lookup(controller, number);
}
