// Disks by their address on the controller, and finding them again after a
// new read of the configuration: a change that chose its disks from one
// read checks them in the read it makes once it holds the access.
#pragma once

#include <functional>
#include <vector>

class CController;
class CPhysDrive;

// A disk by its address on the controller, which a new read of the
// configuration keeps (its index in the device list it need not).
struct DiskPlace {
    int channel = -1;
    int target = -1;
    int lun = -1;
    bool operator==(const DiskPlace&) const = default;
};

// The disk's address.
DiskPlace PlaceOf(const CPhysDrive& disk);
// The addresses of the disks at `disks` (device list indexes), in that order.
std::vector<DiskPlace> PlacesOf(const CController& controller, const std::vector<int>& disks);
// Whether a disk found again may still be used for the change.
using DiskStillUsable = std::function<bool(CController&, CPhysDrive&)>;
// The indexes of the disks at `places` in the device list as it is now, in
// that order; false when one is no longer there or `usable` refuses it.
bool FindDisksAgain(CController& controller, const std::vector<DiskPlace>& places, const DiskStillUsable& usable,
                    std::vector<int>& disks);
