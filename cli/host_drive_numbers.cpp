/*
 * Renumbers a host drive, and makes one the boot drive by giving it number 0. SwapHostDrive
 * re-reads the configuration and checks cluster ownership and sharing. SetHostDriveNumber then
 * records the drives under both numbers, takes the access for the whole controller with signals
 * held, and swaps only if those drives are still as read. The public functions return -1 after
 * their messages; the inner steps return 1.
 */
#include "host_drive_numbers.h"

#include "controller_values.h"
#include "held_signals.h"
#include "host_drive_lookup.h"
#include "host_drive_view.h"
#include "messages.h"
#include "tool_run.h"

#include <optional>
#include <vector>

namespace {

// 0 when the host drive's number may be changed, else 1 after a message.
int CheckHostDriveAccess(const CController& c, const CHostDrive& drive)
{
    const ClusterInfo& cluster = *drive.GetCluster();
    // A type 2 drive with an owner only draws a warning; a type 1 drive with an owner is refused
    // below.
    if (cluster.type == 2 && cluster.owner != 0)
        Emit("WARNING: The selected Host Drive is a Private Drive of the controller\nwith the serial number 0x%08lX !!\n",
             static_cast<unsigned long>(cluster.owner));
    if (cluster.type == 1 && cluster.owner != 0) {
        Emit("WARNING: The selected Host Drive is a Private Drive of the controller\nwith the serial number 0x%08lX !\n",
             static_cast<unsigned long>(cluster.owner));
        return 1;
    }
    if (drive.carrierIndex == -1) {
        Emit("ERROR:Host Drive Information not available.\n");
        return 1;
    }
    // The cluster access and sharing checks apply only from firmware level 30 on.
    if (c.FirmwareLevel() >= 30 && cluster.type == 1 && cluster.hasAccess == 0) {
        Emit("ERROR: Currently another cluster node has configuration access\nto this Drive. This node is not allowed "
             "to change the\nDrive configuration.\n");
        return 1;
    }
    if (c.FirmwareLevel() >= 30 && cluster.shared != 0) {
        Emit("ERROR: More than one Controller is accessing the Drive,\nSetting cannot be changed.\n");
        return 1;
    }
    return 0;
}

// Gives host drive `number` the new number inside the access for the whole
// controller, once the drives under both numbers are still the ones read.
// `held` holds the signals from taking the access on.
int SetHostDriveNumber(CController& c, int number, int newNumber, std::optional<HeldSignals>& held)
{
    Emit("WARNING:Swapping Host Drive Numbers may leave your system in a\ndefective state, especially, if the boot "
         "drive position is being changed!\n");
    // Below level 25, numbers up to 34 are allowed, otherwise up to 254; for example, 40 is
    // refused at level 20.
    const int highest = c.FirmwareLevel() < 25 ? 34 : 254;
    if (newNumber > highest) {
        Emit("ERROR: Invalid Swap Drive number specified.\n");
        return 1;
    }
    // -1 passes the range check and ends here with success, changing nothing.
    if (newNumber == -1)
        return 0;
    const std::vector<int> numbers = {number, newNumber};
    // Both numbers are viewed before the access is taken, so StillAsRead can tell whether another
    // program changed them meanwhile.
    const HostDriveViews read = ViewHostDrives(c, numbers);
    // Signals are held from here, before the access is taken, and stay held after return until the
    // caller's optional is destroyed.
    held.emplace("configuration change");
    if (c.EnterDriveMaintenance(-1) == 0) {
        Emit("ERROR: Could not enter Maintenance Mode.\n");
        Emit("ERROR: Possibly there is another setup application running.\n");
        return 1;
    }
    if (!StillAsRead(c, numbers, read)) {
        c.LeaveDriveMaintenance(-1);
        return 1;
    }
    // SwapNumbers' result decides which number the drive now has, and so where its error code is
    // read; when no drive is found there, the controller's code is used.
    const int swapped = c.hostDrives[c.FindHostDrive(number)].SwapNumbers(newNumber, 1);
    const int left = c.FindHostDrive(swapped ? newNumber : number);
    const uint32_t code = left >= 0 ? c.hostDrives[left].error : c.error;
    // The change flag is added before the access is given back, even when the swap failed.
    c.AddFlags(kConfigChanged);
    c.LeaveDriveMaintenance(-1);
    if (swapped == 0) {
        PrintErrorCode(code);
        return 1;
    }
    return 0;
}

}  // namespace

int SwapHostDrive(CController& c, int number, int newNumber)
{
    const int h = FindHostDriveToChange(c, number);
    if (h < 0) {
        // After a failed read its error code is all there is to say.
        if (h != kHostDriveReadFailed)
            Emit("ERROR: Specified Hostdrive #%d not found.\n", number);
        return -1;
    }
    if (CheckHostDriveAccess(c, c.hostDrives[h]) != 0) {
        Emit("ERROR: Cannot perform operations on the specified Host Drive\n");
        return -1;
    }
    // Held from taking the access until the outcome is told.
    std::optional<HeldSignals> held;
    if (SetHostDriveNumber(c, number, newNumber, held) != 0) {
        Emit("ERROR: Could not change Host Drive number. \n");
        return -1;
    }
    Emit("INFO: Host Drive #%d set to #%d.\n", number, newNumber);
    return 0;
}

int SetBootDrive(CController& c, int controllerIndex, int number)
{
    // Only controller 0 gets a boot drive; on any other controller the run goes on only with FORCE
    // for BOOTDRIVE.
    if (controllerIndex != 0) {
        Emit("ERROR: Specified controller is not the first one on this system\n");
        Emit("WARNING: Setting Host Drive #%d to 0 will not make it a Boot drive\n", number);
        Emit("INFO: Only Host Drive #0 on CTR #0 is a Boot Drive\n");
        if (!g_force.bootDrive) {
            Emit("INFO: Use FORCE with BOOTDRIVE or SWAP option to change Host Drive #%d to 0.\n", number);
            return -1;
        }
    }
    // Setting the boot drive is a swap to number 0, with every check and message of SwapHostDrive.
    if (SwapHostDrive(c, number, 0) != 0) {
        Emit("ERROR: Could not set Host Drive #%d as Boot drive.\n", number);
        return -1;
    }
    Emit("INFO: Host Drive #%d set as Boot drive.\n", number);
    return 0;
}
