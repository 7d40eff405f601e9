/*
 * Builds, for each requested host drive number, a snapshot of that host drive and of the drives it
 * lies on, so a command can later tell whether anything under those numbers has changed. ViewOf
 * finds the host drive, SliceOf takes its entry, and AddCarrier adds the carrying logical drive's
 * host drives, an array's slots, the member logical drives and the hot fix pool access. AddMember
 * also walks mirror components. StillAsRead reads the controller again and compares fresh views
 * with the earlier ones through the structs' defaulted equality.
 */
#include "host_drive_view.h"

#include "messages.h"
#include "status_display.h"

#include <algorithm>
#include <cstring>

namespace {

HostSliceView SliceOf(const CHostDrive& drive)
{
    const char* name = drive.entry.name;
    // The name is cut at the entry field's size with strnlen, because the field need not end in a
    // zero byte.
    return {drive.hostDriveNumber, std::string(name, strnlen(name, sizeof drive.entry.name)), drive.entry.sectors,
            drive.entry.start};
}

MemberView MemberOf(const CController& c, const CLogDrive& drive)
{
    MemberView member{drive.driveNumber, drive.kind, drive.isPrivateHotFix != 0, {}};
    for (int k = 0; k < drive.disks.count; ++k) {
        const int d = drive.disks[k];
        // Disk indices outside the physical drive list are skipped, so a member lists only disks
        // the controller holds.
        if (d >= 0 && d < c.physDrives.count)
            member.disks.push_back(PlaceOf(c.physDrives[d]));
    }
    return member;
}

// Adds logical drive `i`, and with it every component of a RAID-1 drive it
// belongs to, once each.
void AddMember(const CController& c, int i, std::vector<int>& seen, HostDriveView& view)
{
    // The seen list keeps a logical drive that is reached twice, such as an array component that
    // is also a mirror's component, from being added twice. It also stops the recursion from
    // looping.
    if (i < 0 || i >= c.logDrives.count || std::find(seen.begin(), seen.end(), i) != seen.end())
        return;
    seen.push_back(i);
    view.members.push_back(MemberOf(c, c.logDrives[i]));
    const int m = c.logDrives[i].mirrorIndex;
    if (m >= 0 && m < c.mirrorDrives.count)
        for (int k = 0; k < c.mirrorDrives[m].components.count; ++k)
            AddMember(c, c.mirrorDrives[m].components[k], seen, view);
}

// The drive that carries the host drive (logical drive `i`): its number and
// everything on and under it.
void AddCarrier(const CController& c, int i, HostDriveView& view)
{
    const CLogDrive& drive = c.logDrives[i];
    view.carrier = drive.driveNumber;
    for (int k = 0; k < drive.hostDrives.count; ++k) {
        const int h = drive.hostDrives[k];
        if (h >= 0 && h < c.hostDrives.count)
            view.sharing.push_back(SliceOf(c.hostDrives[h]));
    }
    std::vector<int> seen;
    const int a = drive.arrayIndex;
    // For an array drive only the array's components become members, not the carrying drive
    // itself. The early return also leaves the pool access taken from the array and not from a
    // mirror.
    if (a >= 0 && a < c.arrayDrives.count) {
        const CArrayDrive& array = c.arrayDrives[a];
        for (int k = 0; k < array.SlotCount(); ++k)
            view.slots.push_back(array.SlotDrive(k));
        for (int k = 0; k < array.components.count; ++k)
            AddMember(c, array.components[k], seen, view);
        view.poolHotFixAccess = array.GetPoolHotFixAccess();
        return;
    }
    const int m = drive.mirrorIndex;
    if (m >= 0 && m < c.mirrorDrives.count)
        view.poolHotFixAccess = c.mirrorDrives[m].GetPoolHotFixAccess();
    // Without an array, the carrying drive is the first member and its mirror's components follow
    // it through AddMember.
    AddMember(c, i, seen, view);
}

std::optional<HostDriveView> ViewOf(const CController& c, int number)
{
    const int h = c.FindHostDrive(number);
    if (h < 0)
        return std::nullopt;
    const CHostDrive& drive = c.hostDrives[h];
    HostDriveView view;
    view.drive = SliceOf(drive);
    view.type = CarrierTypeText(c, drive);
    // With a carrier index outside the list, the view keeps carrier -1 and empty lists, so it
    // equals only another view without a carrier.
    if (drive.carrierIndex >= 0 && drive.carrierIndex < c.logDrives.count)
        AddCarrier(c, drive.carrierIndex, view);
    return view;
}

}  // namespace

HostDriveViews ViewHostDrives(const CController& controller, const std::vector<int>& numbers)
{
    HostDriveViews views;
    for (const int number : numbers)
        views.push_back(ViewOf(controller, number));
    return views;
}

bool StillAsRead(CController& controller, const std::vector<int>& numbers, const HostDriveViews& read)
{
    // If the new read fails, the error code is printed and false is returned before any comparison
    // is made.
    if (!controller.Refresh()) {
        PrintErrorCode(controller.error);
        return false;
    }
    // The comparison covers every field and the order within every vector, so a reordering alone
    // also counts as a change.
    if (ViewHostDrives(controller, numbers) == read)
        return true;
    Emit("%s", kConfigurationChangedLine);
    return false;
}
