#include "host_drive_lookup.h"

#include "messages.h"

namespace {

// Re-reads the controller; a failed read is told and leaves the lists empty.
void ReadAgain(CController& controller)
{
    if (!controller.Refresh())
        PrintErrorCode(controller.error);
}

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

int FindHostDrive(CController& controller, int number)
{
    ReadAgain(controller);
    return Lookup(controller, number);
}

int FindHostDriveToChange(CController& controller, int number)
{
    ReadAgain(controller);
    if (controller.FindHostDrive(number) < 0)
        controller.GiveBackStaleAccess();
    return Lookup(controller, number);
}
