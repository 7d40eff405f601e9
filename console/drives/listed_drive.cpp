/*
 * Builds the values a drive list line shows (number, name, type text, capacity, member numbers)
 * for array, RAID-1 and logical drives, and checks under a held configuration access whether a
 * drive is still what the list showed. The Listed functions describe a drive from the controller's
 * current lists, and the Numbered forms look it up by number first. StillAsListed reads the
 * configuration again and compares each listed drive with a fresh description. On any difference
 * it gives back the access and shows why. DriveAgain and its three wrappers then copy the drive
 * from the new lists and add the pending components for the change that follows.
 */
#include "listed_drive.h"

#include "array_drive.h"
#include "array_drive_parts.h"
#include "change_holds.h"
#include "closing_scope.h"
#include "controller.h"
#include "error_message.h"
#include "log_drive.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"

std::vector<int> ArrayMembers(const CArrayDrive& array)
{
    std::vector<int> numbers;
    for (int k = 0; k < array.SlotCount(); ++k)
        numbers.push_back(array.SlotDrive(k));
    return numbers;
}

// Component indices point into the logical drive list; one out of range gives -1 instead of being
// skipped, so positions stay aligned. For example, components {2, 9} with 5 logical drives give
// {number of drive 2, -1}.
std::vector<int> MirrorMembers(const CController& controller, const CMirrorDrive& mirror)
{
    std::vector<int> numbers;
    for (int k = 0; k < mirror.components.count; ++k) {
        const int i = mirror.components[k];
        numbers.push_back(i >= 0 && i < controller.logDrives.count ? controller.logDrives[i].GetNumber() : -1);
    }
    return numbers;
}

ListedDrive ListedArray(const CArrayDrive& array)
{
    return {static_cast<int>(array.arrayNumber), DriveNameText(array.GetName()), array.typeText, array.Capacity(),
            ArrayMembers(array)};
}

ListedDrive ListedMirror(CController& controller, const CMirrorDrive& mirror)
{
    const CLogDrive* master = MirrorMaster(controller, mirror);
    // With no master the line has an empty name and capacity 0; a later check still matches if the
    // master is still missing.
    return {static_cast<int>(mirror.mirrorNumber), master != nullptr ? DriveNameText(master->GetName()) : std::string(),
            mirror.typeText, master != nullptr ? LogicalCapacity(*master) : 0, MirrorMembers(controller, mirror)};
}

ListedDrive ListedLogical(const CLogDrive& drive)
{
    return {drive.GetNumber(), DriveName(drive), drive.kindText, LogicalCapacity(drive), {}};
}

std::optional<ListedDrive> ListedArrayNumbered(CController& controller, int number)
{
    const CArrayDrive* array = ArrayByNumber(controller, number);
    if (array == nullptr)
        return std::nullopt;
    return ListedArray(*array);
}

std::optional<ListedDrive> ListedMirrorNumbered(CController& controller, int number)
{
    const CMirrorDrive* mirror = MirrorByNumber(controller, number);
    if (mirror == nullptr)
        return std::nullopt;
    return ListedMirror(controller, *mirror);
}

std::optional<ListedDrive> ListedLogicalNumbered(CController& controller, int number)
{
    const int i = controller.FindLogicalDrive(number);
    // FindLogicalDrive's result is checked at both ends before it indexes the list, so a missing
    // number gives none.
    if (i < 0 || i >= controller.logDrives.count)
        return std::nullopt;
    return ListedLogical(controller.logDrives[i]);
}

std::optional<ListedDrive> ListedHotFixNumbered(CController& controller, int number, bool pool)
{
    const CLogDrive* drive = LogicalAt(controller, controller.FindLogicalDrive(number));
    // `pool` chooses which hot fix flag must hold. A drive that moved between pool and private hot
    // fix, or stopped being one, gives none, and the check fails.
    if (drive == nullptr || (pool ? !drive->IsPoolHotFix() : !drive->isPrivateHotFix))
        return std::nullopt;
    return ListedLogical(*drive);
}

bool StillAsListed(CController& controller, const ListedDrive& listed, const DescribeListed& describe,
                   ClosingScope& access)
{
    // The listed number is already fixed inside `describe`, so the wrapper ignores the number it
    // is passed.
    return StillAsListed(controller, std::vector<ListedDrive>{listed},
                         [&describe](CController& c, int) { return describe(c); }, access);
}

bool StillAsListed(CController& controller, const std::vector<ListedDrive>& listed, const DescribeNumbered& describe,
                   ClosingScope& access)
{
    // The error word is saved right after the read and before release runs, so a failed read shows
    // its own error.
    const bool read = controller.ReReadConfiguration() != 0;
    const uint32_t error = controller.error;
    if (read) {
        bool same = true;
        for (const ListedDrive& drive : listed) {
            const std::optional<ListedDrive> now = describe(controller, drive.number);
            // A drive that is gone gives none and makes `same` false. Once false it stays false,
            // though `describe` still runs for the remaining drives.
            same = same && now && *now == drive;
        }
        if (same)
            return true;
    }
    // Any mismatch or failed read gives the access back before the message is shown.
    access.release();
    // A read that worked but found a change ends with M5077; a failed read shows the saved error
    // instead.
    if (read)
        ShowChangeEnd(MessageText("M5077"), 1);
    else
        ShowErrorCode(error);
    return false;
}

namespace {

// The drive of the listed number read again under `access` and still as
// listed (`describe` tells it from the new lists), its copy from them in
// `drive` (found with `find`) with the logical drives numbered `pending` as
// its pending components; false when it is not, or a pending drive is gone
// (said, the access given back).
template <class Drive>
bool DriveAgain(CController& controller, const ListedDrive& listed, Drive& drive, ClosingScope& access,
                const std::vector<int>& pending, std::optional<ListedDrive> (*describe)(CController&, int),
                Drive* (*find)(CController&, int))
{
    const int number = listed.number;
    if (!StillAsListed(controller, listed, [describe, number](CController& c) { return describe(c, number); }, access))
        return false;
    // The caller's copy is replaced from the new lists, so the change works on the drive as read
    // now.
    drive = *find(controller, number);
    // Each pending number is looked up in the new lists. The first one missing gives the access
    // back and ends with M5077. By then `drive` is already overwritten, holding only the earlier
    // pending components.
    for (const int made : pending) {
        const int index = controller.FindLogicalDrive(made);
        if (index < 0) {
            access.release();
            ShowChangeEnd(MessageText("M5077"), 1);
            return false;
        }
        drive.AddPendingComponent(index);
    }
    return true;
}

}  // namespace

bool ArrayAgain(CController& controller, const ListedDrive& listed, CArrayDrive& array, ClosingScope& access,
                const std::vector<int>& pending)
{
    // Each wrapper pairs the describe and lookup of its own drive kind.
    return DriveAgain(controller, listed, array, access, pending, ListedArrayNumbered, ArrayByNumber);
}

bool MirrorAgain(CController& controller, const ListedDrive& listed, CMirrorDrive& mirror, ClosingScope& access,
                 const std::vector<int>& pending)
{
    return DriveAgain(controller, listed, mirror, access, pending, ListedMirrorNumbered, MirrorByNumber);
}

bool LogicalAgain(CController& controller, const ListedDrive& listed, CLogDrive& drive, ClosingScope& access,
                  const std::vector<int>& pending)
{
    return DriveAgain(controller, listed, drive, access, pending, ListedLogicalNumbered, LogicalByNumber);
}
