// The disks a new host drive may be made of, and the DISKS list naming them.
#pragma once

#include "controller.h"
#include "disk_position.h"
#include "options_record.h"

#include <cstdint>
#include <vector>

// A device whose information a scan could not read: its place in its
// channel's device list and the read's error code.
struct UnreadDevice {
    int channel = -1;
    int deviceIndex = -1;
    uint32_t error = 0;
};

// The disks that one read of the configuration found a new drive may use.
struct SuitableDisks {
    std::vector<int> indexes;          // device list indexes of the suitable disks
    std::vector<UnreadDevice> unread;  // devices the read could not judge
};

// Reads the configuration (again where another program's delete cut the
// read short) and collects the disks a new drive may use; false after the
// message: the read's error code when it failed, or when no disk was
// suitable while a device could not be read; else "no suitable disks".
bool CollectSuitableDisks(CController& controller, SuitableDisks& suitable);
// The error code of the read that could not get `disk` when the collection
// judged the disks, 0 when it read that disk.
uint32_t UnreadError(const SuitableDisks& suitable, const CPhysDrive& disk);
// The disks the DISKS entries name, in entry order without duplicates; 1
// after "ERROR: Invalid disk specified: %s\n" (or the error code of the
// device scan, or of a device read on the entry's channel that failed), else 0.
int ParseDiskList(CController& controller, std::vector<int>& chosen, const OptionsRecord& options);
// After a new read of the configuration: the indexes of the disks at
// `places`, in that order; false when one is no longer there or no longer
// suitable for a new drive.
bool FindSuitableAgain(CController& controller, const std::vector<DiskPlace>& places, std::vector<int>& disks);
// After FindSuitableAgain failed: the error code of a device read on the
// channel of a disk at `places` that was not found, 0 when the read got
// every device there (the disk is gone or used).
uint32_t PlacesUnread(const CController& controller, const std::vector<DiskPlace>& places);
// The DiskParameters with which the tool initialises disk `disk`.
DiskParameters CreateDiskParameters(const CController& controller, const CPhysDrive& disk);
