#include "host_drive_removal.h"

#include "byte_order.h"
#include "controller_values.h"
#include "held_signals.h"
#include "host_drive_lookup.h"
#include "host_drive_view.h"
#include "messages.h"
#include "model_errors.h"
#include "partition_check.h"
#include "tool_run.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr size_t kUnusedInitialisedByte = 59;
constexpr int kListedNumbers = 8;
constexpr int kAllHostDrives = -1;  // the access target of the whole controller

// 1 when the host drive may be removed as far as partitions go, else 0.
int CheckPartitionTable(CController& c, int number)
{
    if (g_force.partition)
        return 1;
    const int h = c.FindHostDrive(number);
    if (h < 0)
        return 1;
    return HostDriveIsPartitioned(c.hostDrives[h]) ? 0 : 1;
}

// The numbers of the host drives sharing the drive as "%2d," items, at most eight.
std::string SharedNumberList(const CController& c, const std::vector<int>& numbers)
{
    std::string list;
    for (size_t k = 0; k < numbers.size() && k < kListedNumbers; ++k) {
        char item[16];
        std::snprintf(item, sizeof item, "%2d,", numbers[k]);
        list += item;
    }
    (void)c;
    if (numbers.size() > kListedNumbers)
        list += "...";
    else if (!list.empty())
        list.pop_back();
    return list;
}

int DeinitDisk(CPhysDrive& disk, const CController& c)
{
    if (disk.Deinitialize() == 0)
        return 1;
    Emit("INFO: Physical Disk %s:%d De-initialized.\n", c.channels[disk.GetChannel()].name, disk.GetTargetId());
    return 0;
}

// The drive a host drive lies on, as the tool names it: "Array Drive" for
// an array's, else "Logical Drive", with the carrying drive's number.
struct CarrierName {
    const char* kind = nullptr;
    int number = -1;
};

// What a removal the controller refused left behind, read again while the
// access is still held, so that it speaks of this drive only: the host
// drive is still there (the model puts back what it released for a delete
// that failed), or, when the controller took nothing back either, the drive
// it lay on stays, for the console to remove.
struct FailureState {
    bool read = false;
    uint32_t readError = 0;  // the read's code when it failed
    std::string line;
};

FailureState StateAfterFailure(CController& c, int number, const CarrierName& carrier)
{
    FailureState state;
    state.read = c.Refresh() != 0;
    state.readError = c.error;
    char line[256];
    if (!state.read)
        return state;
    if (c.FindHostDrive(number) >= 0)
        std::snprintf(line, sizeof line, "ERROR: Host Drive #%d remains; the delete can be run again.\n", number);
    else if (carrier.kind != nullptr && c.FindLogicalDrive(carrier.number) >= 0)
        std::snprintf(line, sizeof line,
                      "ERROR: Host Drive #%d is gone, but %s %d that held it remains; remove it with mirvane.\n",
                      number, carrier.kind, carrier.number);
    else
        std::snprintf(line, sizeof line, "ERROR: Host Drive #%d is gone, but not every drive it lay on was deleted.\n",
                      number);
    state.line = line;
    return state;
}

void Report(const FailureState& state)
{
    if (!state.read)
        PrintErrorCode(state.readError);
    else
        Emit("%s", state.line.c_str());
}

// Removes host drive `h` (index in the lists just read) inside the access
// for its number, once the drive under that number is still the one read.
// `held` holds the signals from taking the access on.
int RemoveHostDrive(CController& c, int h, std::optional<HeldSignals>& held)
{
    const int number = c.hostDrives[h].hostDriveNumber;
    const HostDriveViews read = ViewHostDrives(c, {number});
    const int carrier = c.hostDrives[h].carrierIndex;
    CarrierName carrierName;
    if (carrier >= 0)
        carrierName = {c.logDrives[carrier].arrayIndex >= 0 ? "Array Drive" : "Logical Drive",
                       c.logDrives[carrier].driveNumber};
    int target = number;
    if (carrier >= 0 && c.logDrives[carrier].arrayIndex >= 0 && c.FirmwareLevel() >= 30 &&
        c.arrayDrives[c.logDrives[carrier].arrayIndex].info[ARREC_OFFLINE] != 0)
        target = kAllHostDrives;
    c.hostDrives[h].Refresh();
    if (CheckPartitionTable(c, number) == 0 && !g_force.remove) {
        Emit("ERROR:Partition table is not empty.\nRemove Host Drive not possible.\n");
        Emit("Use -FORCE option\n");
        return 1;
    }
    std::vector<int> shared;
    if (carrier >= 0)
        for (int k = 0; k < c.logDrives[carrier].hostDrives.count; ++k)
            shared.push_back(c.hostDrives[c.logDrives[carrier].hostDrives[k]].hostDriveNumber);
    if (shared.size() > 1) {
        const int carrierNumber = c.logDrives[carrier].driveNumber;
        for (const int other : shared)
            if (CheckPartitionTable(c, other) == 0 && !g_force.remove) {
                Emit("ERROR:The selected Host Drive belongs to Array Drive %d.\nTo remove this Host Drive, all Host "
                     "Drives of this Array Drive\nwill be removed. This is not possible, because one or more\nof these "
                     "Host Drives contain valid partitions.\n",
                     carrierNumber);
                return 1;
            }
        Emit("WARNING:The selected Drive belongs to Array Drive %d.\nAll Host Drives of this Array Drive will be "
             "removed: %s !!!\n",
             carrierNumber, SharedNumberList(c, shared).c_str());
    }
    held.emplace("configuration change");
    // -f goes on without the access the controller refused, never beside a
    // program that owns it.
    if (c.EnterDriveMaintenance(target) == 0 && (AccessOwnedElsewhere(c.error) || !g_force.remove)) {
        Emit("ERROR:Could not enter Maintenance Mode.\nOperation aborted.\n");
        return 1;
    }
    // From here the access is given back whole, whatever happens: while this
    // run owns the controller's access, a lock it did not take here is one
    // that a run killed inside its access left, and no program owns it.
    if (!StillAsRead(c, {number}, read)) {
        c.LeaveDriveMaintenance(kAllHostDrives);
        return 1;
    }
    const int removed = c.hostDrives[c.FindHostDrive(number)].Remove(1, 0);
    // A successful removal re-reads the lists; look the drive up again.
    const int left = c.FindHostDrive(number);
    const uint32_t code = left >= 0 ? c.hostDrives[left].error : c.error;
    const FailureState state = removed == 0 ? StateAfterFailure(c, number, carrierName) : FailureState{};
    c.LeaveDriveMaintenance(kAllHostDrives);
    c.NotifyOsDriveChange(number, 1);
    if (removed == 0) {
        PrintErrorCode(code);
        Report(state);
        return 1;
    }
    const int refreshed = c.Refresh();
    c.AddFlags(kConfigChanged);
    if (!refreshed) {
        PrintErrorCode(c.error);
        return 1;
    }
    return 0;
}

}  // namespace

int DeleteHostDrive(CController& c, int number)
{
    Emit("INFO: Deleting Host Drive %d \n", number);
    const int h = FindHostDriveToChange(c, number);
    if (h < 0)
        return 1;
    // Held from taking the access until the disks the removal freed are de-initialised.
    std::optional<HeldSignals> held;
    if (RemoveHostDrive(c, h, held) != 0) {
        Emit("ERROR: Delete Host Drive #%d  failed !\n", number);
        return 1;
    }
    DeinitFreeDisks(c);
    return 0;
}

int DeleteAllHostDrives(CController& c)
{
    // A read that failed tells nothing of what is there: its error code is
    // all the reset says, and it gives nothing back.
    if (!ReadConfigurationAgain(c))
        return 1;
    if (c.hostDrives.count == 0) {
        // A reset killed after its last delete left that delete's access held.
        c.GiveBackStaleAccess();
        Emit("INFO: Controller has no Host Drives. Action Aborted\n");
        return 1;
    }
    Emit("INFO: Deleting All (%d) Host Drive(s)\n", c.hostDrives.count);
    std::vector<int> numbers;
    for (int k = 0; k < c.hostDrives.count; ++k)
        numbers.push_back(c.hostDrives[k].hostDriveNumber);
    for (const int number : numbers)
        DeleteHostDrive(c, number);
    // A host drive still present after the pass was refused; without a
    // read the pass cannot be told a success.
    if (!ReadConfigurationAgain(c))
        return 1;
    for (const int number : numbers)
        if (c.FindHostDrive(number) >= 0)
            return 1;
    return 0;
}

int DeinitFreeDisks(CController& c)
{
    for (int i = 0; i < c.physDrives.count; ++i) {
        CPhysDrive& disk = c.physDrives[i];
        const uint8_t* info = disk.GetInfo();
        if (info[DEVINFO_TYPE] == DEVICE_TYPE_DISK && info[DEVINFO_READY] != 0 &&
            wire::get32(info, DEVINFO_LOG_DRIVE) == kNoDrive && info[kUnusedInitialisedByte] != 0)
            DeinitDisk(disk, c);
    }
    return 0;
}

int DeinitAllDisks(CController& c)
{
    // Each channel's list ends with the entry of the controller's own I/O
    // processor. It is no device of the channel: a request names a device
    // by its place in the channel's list, and the place that entry holds
    // (the controller's own ID) is another device's, or none.
    for (int i = 0; i < c.physDrives.count; ++i)
        if (c.physDrives[i].DeviceType() != DEVICE_TYPE_IO_PROCESSOR)
            DeinitDisk(c.physDrives[i], c);
    return 0;
}
