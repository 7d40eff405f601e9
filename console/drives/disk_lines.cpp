/*
 * Builds the physical disk lines of the drive screens and picks free disks from them. DiskLineText
 * writes one line into a single file-level buffer, choosing its columns by whether the disk sits
 * on a SATA channel, and the two list layouts match those columns. IsFreeDisk and DiskHasCapacity
 * filter the device list, and SelectFreeDisks passes the disks that remain to ChooseDisks, where
 * the space key moves a disk in and out of the caller's chosen set.
 */
#include "disk_lines.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "controller.h"
#include "dialog_keys.h"
#include "dialog_list.h"
#include "key_codes.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "record_values.h"
#include "str_printf.h"
#include "visible_text.h"

namespace {

// Every DiskLineText call rewrites this buffer, and SharedText hands out the same storage, so a
// returned line holds only until the next call.
char sharedText[sharedTextSize];

ListDef scsiDiskList = {0, 5, 0, 1, 65, -1, " Select Physical Drive ", nullptr,
                        "  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive", {"%c %s", nullptr}};
ListDef sataDiskList = {0, 5, 0, 1, 58, -1, " Select Physical Drive ", nullptr,
                        "  ID    Vendor  Product          Attr Cap(MB) Drive   ", {"%c %s", nullptr}};

constexpr size_t channelRecordBusType = 5;
constexpr size_t infoTotalCapacity = 104;
constexpr size_t infoDeviceByte = 59;
// Sector amounts that DiskHasCapacity takes off or adds back, by firmware version and disk format.
constexpr uint32_t reservedSectors = 66736;
constexpr uint32_t oldFormatExtra = 0x10000;
constexpr uint32_t uninitialisedReserve = 1200;

uint16_t LogicalDriveOf(const CPhysDrive& d)
{
    return wire::get16(d.GetInfo(), DEVINFO_LOG_DRIVE);
}

}  // namespace

char* SharedText()
{
    return sharedText;
}

int IsSataController(const CController& controller)
{
    return controller.info.channelCount > 0 && controller.channels[0].kind == CHANNEL_KIND_SATA ? 1 : 0;
}

uint8_t ChannelBusType(const CController& controller, int channel)
{
    if (channel < 0 || channel >= CONTROLLER_MAX_CHANNELS)
        return 0;
    return controller.channels[channel].record[channelRecordBusType];
}

ListDef* DiskListDef(const CController& controller)
{
    return IsSataController(controller) ? &sataDiskList : &scsiDiskList;
}

const char* DiskLineText(const CController& controller, const CPhysDrive& d)
{
    const std::span<char> out(sharedText, sizeof sharedText);
    const uint8_t* info = d.GetInfo();
    const int channel = d.GetChannel();
    const bool validChannel = channel >= 0 && channel < CONTROLLER_MAX_CHANNELS;
    if (d.IsOnSataChannel())
        tui::strPrintf(out, "%-5s ", d.GetPosition());
    else
        tui::strPrintf(out, "%-6s %-3d %d   ", validChannel ? controller.channels[channel].name : "",
                       d.GetTargetId(), d.GetLun());
    // Length of the placement prefix; the '*' and 'i' marks below overwrite characters inside it,
    // and their guards keep them within it.
    const size_t head = std::strlen(sharedText);
    const bool fibre = validChannel && controller.channels[channel].kind == CHANNEL_KIND_FC;
    // On a Fibre Channel channel, a device that is not an I/O processor and has its
    // infoFcSecondLoop byte set gets '*' in column 5 of the prefix.
    if (fibre && d.DeviceType() != DEVICE_TYPE_IO_PROCESSOR && info[infoFcSecondLoop] != 0 && head > 5)
        sharedText[5] = '*';
    char vendor[DEVINFO_VENDOR_SIZE + 1] = {};
    char product[DEVINFO_PRODUCT_SIZE + 1] = {};
    std::memcpy(vendor, info + DEVINFO_VENDOR, DEVINFO_VENDOR_SIZE);
    std::memcpy(product, info + DEVINFO_PRODUCT, DEVINFO_PRODUCT_SIZE);
    MaskControlBytes(vendor, DEVINFO_VENDOR_SIZE);
    MaskControlBytes(product, DEVINFO_PRODUCT_SIZE);
    tui::strCatPrintf(out, "%-8s%-16s", vendor, product);
    // Non-disk devices and disks that are not ready end after vendor and product, with no
    // attributes, capacity or drive.
    if (d.DeviceType() != DEVICE_TYPE_DISK || info[DEVINFO_READY] == 0)
        return sharedText;
    // The capacity word shifted right by 11 fills the Cap(MB) column: 4194304 gives 2048.
    tui::strCatPrintf(out, "%s%s %7ld ", info[infoWriteProtected] ? " RO" : " RW",
                      (info[infoRemovable] & 1) ? "RM" : "  ",
                      static_cast<long>(wire::get32(info, DEVINFO_CAPACITY) >> 11));
    if (info[DEVINFO_INITIALISED] && head >= 2)
        sharedText[head - 2] = 'i';
    const uint16_t drive = LogicalDriveOf(d);
    // A disk in a logical drive shows that drive's number; one in no drive but with the device
    // byte set shows Fragment; otherwise the column stays blank.
    if (drive != noLogicalDrive)
        tui::strCatPrintf(out, "Drive %ld", static_cast<long>(drive));
    else if (info[infoDeviceByte] != 0)
        tui::strCatPrintf(out, "%s", "Fragment");
    return sharedText;
}

bool IsFreeDisk(const CController& controller, const CPhysDrive& d)
{
    const int channel = d.GetChannel();
    if (channel < 0 || channel >= CONTROLLER_MAX_CHANNELS || !controller.channels[channel].usable)
        return false;
    const uint8_t* info = d.GetInfo();
    return d.DeviceType() == DEVICE_TYPE_DISK && info[DEVINFO_READY] != 0 && LogicalDriveOf(d) == noLogicalDrive &&
           info[infoWriteProtected] == 0 && wire::get16(info, DEVINFO_BLOCK_SIZE) == DISK_BLOCK;
}

bool DiskHasCapacity(const CController& controller, const CPhysDrive& d, uint32_t minimum, int diskFormat)
{
    const uint8_t* info = d.GetInfo();
    uint32_t usable;
    // Newer firmware counts from the total capacity less the reserve, and format 1 adds 0x10000
    // back: a total of 1000000 gives 933264, or 998800 for format 1. Older firmware uses the
    // capacity word, less 1200 when the disk is not initialised.
    if (controller.FirmwareVersion() > 0x20FFFF) {
        usable = wire::get32(info, infoTotalCapacity) - reservedSectors;
        if (diskFormat == 1)
            usable += oldFormatExtra;
    } else {
        usable = wire::get32(info, DEVINFO_CAPACITY);
        if (info[DEVINFO_INITIALISED] == 0)
            usable -= uninitialisedReserve;
    }
    return usable >= minimum;
}

int OwnedByOtherController(const CController& controller, const CPhysDrive& d)
{
    const uint32_t owner = wire::get32(d.GetOwnership(), OWNERSHIP_SERIAL);
    // A zero serial means no owner, so only a disk stamped with some other serial counts.
    return owner != 0 && owner != controller.SerialNumber() ? 1 : 0;
}

// Loops until a key other than space. Each pass redraws every line with '*' for the chosen disks,
// and space adds or removes the disk under the cursor. `line` is kept across calls so that the
// cursor comes back where it was.
int ChooseDisks(CController& controller, const std::vector<int>& candidates, std::vector<int>& chosen, int& line)
{
    CListBox list(DiskListDef(controller), static_cast<int>(candidates.size()), 1);
    if (!list.IsOk() || !list.Open(nullptr, MessageText("M1005"))) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 0;
    }
    const int keys[] = {' ', -1};
    if (line >= static_cast<int>(candidates.size()))
        line = 0;
    for (;;) {
        for (size_t k = 0; k < candidates.size(); ++k) {
            const bool in = std::find(chosen.begin(), chosen.end(), candidates[k]) != chosen.end();
            list.SetLine(static_cast<int>(k), in ? '*' : ' ',
                         DiskLineText(controller, controller.physDrives[candidates[k]]));
        }
        int key = 0;
        const int result = list.Run(line, keys, &key);
        // -3 reports M4000, and any other negative result is a cancel; both return 0 with `chosen`
        // left as toggled so far.
        if (result == -3) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        if (result < 0)
            return 0;
        line = result;
        if (key != ' ')
            return 1;
        const auto at = std::find(chosen.begin(), chosen.end(), candidates[static_cast<size_t>(result)]);
        if (at == chosen.end())
            chosen.push_back(candidates[static_cast<size_t>(result)]);
        else
            chosen.erase(at);
    }
}

int SelectFreeDisks(CController& controller, std::vector<int>& chosen, uint32_t minimum, int diskFormat)
{
    std::vector<int> candidates;
    // Candidates are device list indices, in device order, of free disks with at least `minimum`
    // sectors; when there are none, M5003 is shown.
    for (int i = 0; i < controller.physDrives.count; ++i) {
        const CPhysDrive& d = controller.physDrives[i];
        if (IsFreeDisk(controller, d) && DiskHasCapacity(controller, d, minimum, diskFormat))
            candidates.push_back(i);
    }
    if (candidates.empty()) {
        ShowMessage(MessageText("M5003"), 0, 1);
        return 0;
    }
    int line = 0;
    return ChooseDisks(controller, candidates, chosen, line);
}
