// What a drive list showed of one drive, and the check a removal makes once
// it holds configuration access: is the drive under that number still the
// one the list showed, or has another program changed the configuration
// since the list was read?
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CArrayDrive;
class CController;
class CLogDrive;
class CMirrorDrive;
class ClosingScope;

// A drive as its list line shows it: number, name, type text and capacity,
// and the drives it is made of.
struct ListedDrive {
    int number = -1;
    std::string name;
    std::string type;
    uint32_t capacity = 0;  // sectors
    // The drive numbers of the components of the array or RAID-1 drive
    // (that carries it), hot fix drives included; empty for a logical drive.
    std::vector<int> members;
    bool operator==(const ListedDrive&) const = default;
};

// The drive numbers of an array's component slots, its hot fix drives
// included, and of a RAID-1 drive's components, in their order.
std::vector<int> ArrayMembers(const CArrayDrive& array);
std::vector<int> MirrorMembers(const CController& controller, const CMirrorDrive& mirror);

// The line values of an array drive, a RAID-1 drive (its first component's
// name and capacity) and a logical drive, from the controller's lists as they are.
ListedDrive ListedArray(const CArrayDrive& array);
ListedDrive ListedMirror(CController& controller, const CMirrorDrive& mirror);
ListedDrive ListedLogical(const CLogDrive& drive);
// The same for the drive of that number in the controller's lists; none when there is none.
std::optional<ListedDrive> ListedArrayNumbered(CController& controller, int number);
std::optional<ListedDrive> ListedMirrorNumbered(CController& controller, int number);
std::optional<ListedDrive> ListedLogicalNumbered(CController& controller, int number);
// The same for hot fix drive `number`, a pool hot fix drive when `pool`, else
// a private one; none when that drive is no such hot fix drive (any more).
std::optional<ListedDrive> ListedHotFixNumbered(CController& controller, int number, bool pool);

// Describes the drive numbered as the listed one in the controller's lists
// as they are now; none when there is no such drive.
using DescribeListed = std::function<std::optional<ListedDrive>(CController&)>;

// Under the configuration access `access` that a removal holds: reads the
// controller's configuration again and lets `describe` find the drive.
// True when it is still the listed drive: the removal goes on with the drive
// looked up again, as the lists are new. Otherwise closes `access`, shows
// why (the new configuration's text, or the read's error when the read
// failed) and returns false; the lists then hold what the read found.
bool StillAsListed(CController& controller, const ListedDrive& listed, const DescribeListed& describe,
                   ClosingScope& access);

// Describes the drive numbered `number` in the controller's lists as they
// are now; none when there is no such drive (or none the change may use).
using DescribeNumbered = std::function<std::optional<ListedDrive>(CController&, int number)>;

// The same check for the several drives a change names: true when each of
// them is still as `listed` shows it.
bool StillAsListed(CController& controller, const std::vector<ListedDrive>& listed, const DescribeNumbered& describe,
                   ClosingScope& access);

// Under the access `access` a change of the array, RAID-1 or logical drive
// `listed` holds: the drive read again, still as the list showed it, its
// copy from the new lists in `array`, `mirror` or `drive` for the change to
// work on, with the logical drives numbered `pending` (made for the change)
// as its pending components. False when it is not, or a pending drive is
// gone (said, the access given back).
bool ArrayAgain(CController& controller, const ListedDrive& listed, CArrayDrive& array, ClosingScope& access,
                const std::vector<int>& pending = {});
bool MirrorAgain(CController& controller, const ListedDrive& listed, CMirrorDrive& mirror, ClosingScope& access,
                 const std::vector<int>& pending = {});
bool LogicalAgain(CController& controller, const ListedDrive& listed, CLogDrive& drive, ClosingScope& access,
                  const std::vector<int>& pending = {});
