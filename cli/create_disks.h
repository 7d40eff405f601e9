// The disks a new host drive may be made of, and the DISKS list naming them.
#pragma once

#include "controller.h"
#include "disk_position.h"
#include "options_record.h"

#include <vector>

// Indexes of the controller's disks that a new drive may use; false after
// the message when there is none.
bool CollectSuitableDisks(CController& controller, std::vector<int>& suitable);
// The disks the DISKS entries name, in entry order without duplicates; 1
// after "ERROR: Invalid disk specified: %s\n", else 0.
int ParseDiskList(CController& controller, std::vector<int>& chosen, const OptionsRecord& options);
// After a new read of the configuration: the indexes of the disks at
// `places`, in that order; false when one is no longer there or no longer
// suitable for a new drive.
bool FindSuitableAgain(CController& controller, const std::vector<DiskPlace>& places, std::vector<int>& disks);
// The DiskParameters with which the tool initialises disk `disk`.
DiskParameters CreateDiskParameters(const CController& controller, const CPhysDrive& disk);
