// What a command read of the host drives it is about to change, and the
// check it makes once it holds the controller's configuration access: are
// the drives under those numbers still the ones it read, or has another
// program changed the configuration in between?
#pragma once

#include "controller.h"
#include "disk_position.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The line a command prints when the configuration it read has changed.
constexpr const char* kConfigurationChangedLine =
    "ERROR: The configuration has been changed by another program. Please check the configuration and try again.\n";

// One host drive's entry: number, name, size and place on its drive.
struct HostSliceView {
    int number = -1;
    std::string name;
    uint32_t sectors = 0;
    uint32_t start = 0;
    bool operator==(const HostSliceView&) const = default;
};

// A logical drive the host drive lies on: its number, kind, role and disks.
struct MemberView {
    int number = -1;
    int kind = -1;
    bool privateHotFix = false;
    std::vector<DiskPlace> disks;
    bool operator==(const MemberView&) const = default;
};

// A host drive with everything a removal or renumbering takes along: the
// drive that carries it (number and type), every host drive on that drive,
// the logical drives under it with their disks, the array's slots (its
// components and hot fix drives) and the hot fix pool access.
struct HostDriveView {
    HostSliceView drive;
    int carrier = -1;                    // the carrying drive's number, -1 none
    std::string type;                    // as the host drive table shows it
    std::vector<HostSliceView> sharing;  // the host drives on the carrying drive, this one too
    std::vector<int> slots;              // an array's slot drive numbers in slot order
    std::vector<MemberView> members;     // logical drives (mirror components included)
    int poolHotFixAccess = 0;            // of the carrying array or RAID-1 drive
    bool operator==(const HostDriveView&) const = default;
};

// What the lists hold of each numbered host drive (none for a number
// without one), in the order given.
using HostDriveViews = std::vector<std::optional<HostDriveView>>;

// The views of host drives `numbers` as the controller's lists hold them now.
HostDriveViews ViewHostDrives(const CController& controller, const std::vector<int>& numbers);

// Under the configuration access a command holds: reads the controller's
// devices and drives again and returns true when the host drives numbered
// as in `read` still look as they were read (a number read without a host
// drive still has none). Otherwise prints why (the changed line, or the
// read's error code) and returns false; the lists then hold the new read.
bool StillAsRead(CController& controller, const std::vector<int>& numbers, const HostDriveViews& read);
