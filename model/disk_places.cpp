/*
 * Converts device list indexes into channel, target and lun addresses and back. Disks chosen in
 * one read can then be found again after physDrives is rebuilt and their indexes have moved.
 */
#include "disk_places.h"

#include "controller.h"

DiskPlace PlaceOf(const CPhysDrive& disk)
{
    return {disk.GetChannel(), disk.GetTargetId(), disk.GetLun()};
}

std::vector<DiskPlace> PlacesOf(const CController& controller, const std::vector<int>& disks)
{
    std::vector<DiskPlace> places;
    for (const int i : disks)
        places.push_back(PlaceOf(controller.physDrives[i]));
    return places;
}

bool FindDisksAgain(CController& controller, const std::vector<DiskPlace>& places, const DiskStillUsable& usable,
                    std::vector<int>& disks)
{
    disks.clear();
    for (const DiskPlace& place : places) {
        const int i = controller.FindPhysDrive(place.channel, place.target, place.lun);
        // The first disk missing or refused ends the search with false; `disks` then holds only
        // the ones found before it.
        if (i < 0 || !usable(controller, controller.physDrives[i]))
            return false;
        disks.push_back(i);
    }
    return true;
}
