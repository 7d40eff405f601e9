#include "create_disks.h"

#include "byte_order.h"
#include "controller_values.h"
#include "disk_position.h"
#include "host_drive_lookup.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// DISKS entries and position texts are compared in buffers of this size.
constexpr size_t kEntryBufferBytes = 32;

// True when another node has the disk mounted (firmware level 30 on).
bool ClaimedElsewhere(CController& controller, CPhysDrive& disk)
{
    if (controller.FirmwareLevel() < 30 || disk.GetInfo()[DEVINFO_INITIALISED] == 0)
        return false;
    // The first flag byte: the disk's private host drive is mounted by another controller.
    return disk.ReadOwnership() != 0 && disk.GetOwnership()[OWNERSHIP_FLAGS] != 0;
}

bool IsSuitable(CController& controller, CPhysDrive& disk)
{
    const ControllerChannel* channel = DiskChannel(controller, disk);
    const uint8_t* info = disk.GetInfo();
    return channel != nullptr && wire::get16(channel->record, 0) != 0 && info[DEVINFO_TYPE] == DEVICE_TYPE_DISK &&
           info[DEVINFO_READY] != 0 && wire::get32(info, DEVINFO_LOG_DRIVE) == kNoDrive &&
           info[kWriteProtectedByte] == 0 && wire::get16(info, DEVINFO_BLOCK_SIZE) == 512 &&
           !ClaimedElsewhere(controller, disk);
}

// The prefix an old-form entry takes from the kind of the device's channel.
const char* OldFormPrefix(const ControllerChannel& channel)
{
    if (channel.kind == CHANNEL_KIND_FC)
        return "FCAL-";
    if (channel.kind == CHANNEL_KIND_SATA)
        return "SATA-";
    return "SCSI-";
}

void PrintFormatWarning()
{
    std::fputs("WARNING: The physical disks entry format has changed. The CHN-ID format is\n"
               "WARNING: deprecated. The new format to specify disks is TYPE:CHN:ID.\n"
               "WARNING: The exact disk format is as displayed using the status options.\n"
               "WARNING: The new format allows a mix of more than one type of disks (say SCSI\n"
               "WARNING: and Fibrechannel) to be used for one Host Drive.\n",
               stdout);
    std::fflush(stdout);
}

bool IsNewForm(const std::string& entry)
{
    return entry.rfind("SCSI", 0) == 0 || entry.rfind("FCAL", 0) == 0 || entry.rfind("SATA", 0) == 0;
}

// True for a device whose information the last scan could not read (its
// target ID stays unknown); the I/O processor entries are never read.
bool Unread(const CPhysDrive& device)
{
    return device.GetTargetId() < 0 && device.DeviceType() != DEVICE_TYPE_IO_PROCESSOR;
}

}  // namespace

bool CollectSuitableDisks(CController& controller, SuitableDisks& suitable)
{
    // The read's own scan is the one the disks are judged by.
    controller.ScanDevices();
    if (!ReadConfigurationAgain(controller))
        return false;
    for (int i = 0; i < controller.physDrives.count; ++i) {
        CPhysDrive& device = controller.physDrives[i];
        if (Unread(device))
            suitable.unread.push_back({device.GetChannel(), device.GetDeviceIndex(), device.error});
        else if (IsSuitable(controller, device))
            suitable.indexes.push_back(i);
    }
    if (!suitable.indexes.empty())
        return true;
    // The disk wanted may be one the read could not get.
    if (!suitable.unread.empty())
        PrintErrorCode(suitable.unread.front().error);
    else
        Emit("ERROR:No suitable disks found. Action aborted !\n");
    return false;
}

uint32_t UnreadError(const SuitableDisks& suitable, const CPhysDrive& disk)
{
    for (const UnreadDevice& u : suitable.unread)
        if (u.channel == disk.GetChannel() && u.deviceIndex == disk.GetDeviceIndex())
            return u.error;
    return 0;
}

int ParseDiskList(CController& controller, std::vector<int>& chosen, const OptionsRecord& options)
{
    if (controller.ScanDevices() == 0) {
        PrintErrorCode(controller.error);
        return 1;
    }
    bool warned = false;
    size_t start = 0;
    while (start <= options.DISKS.size()) {
        size_t end = options.DISKS.find(',', start);
        if (end == std::string::npos)
            end = options.DISKS.size();
        const std::string entry = options.DISKS.substr(start, end - start);
        start = end + 1;
        const bool newForm = IsNewForm(entry);
        if (!newForm && !warned) {
            PrintFormatWarning();
            warned = true;
        }
        bool matched = false;
        const CPhysDrive* unreadThere = nullptr;  // a device of the entry's channel the scan could not read
        for (int i = 0; i < controller.physDrives.count; ++i) {
            const CPhysDrive& disk = controller.physDrives[i];
            const ControllerChannel* channel = DiskChannel(controller, disk);
            if (channel == nullptr)
                continue;
            // An entry that does not fit the comparison buffer matches nothing.
            const std::string wanted = newForm ? entry : OldFormPrefix(*channel) + entry;
            if (wanted.size() >= kEntryBufferBytes)
                continue;
            if (Unread(disk) && wanted.rfind(DiskChannelPrefix(controller, disk), 0) == 0)
                unreadThere = &disk;
            if (wanted != DiskPositionText(controller, disk))
                continue;
            matched = true;
            if (std::find(chosen.begin(), chosen.end(), i) != chosen.end())
                Emit("WARNING: Duplicate disk specified: %s\n", entry.c_str());
            else
                chosen.push_back(i);
        }
        if (!matched) {
            // The entry may name the device the scan could not read.
            if (unreadThere != nullptr)
                PrintErrorCode(unreadThere->error);
            else
                Emit("ERROR: Invalid disk specified: %s\n", entry.c_str());
            return 1;
        }
    }
    return 0;
}

bool FindSuitableAgain(CController& controller, const std::vector<DiskPlace>& places, std::vector<int>& disks)
{
    return FindDisksAgain(controller, places, IsSuitable, disks);
}

uint32_t PlacesUnread(const CController& controller, const std::vector<DiskPlace>& places)
{
    for (const DiskPlace& place : places) {
        if (controller.FindPhysDrive(place.channel, place.target, place.lun) >= 0)
            continue;
        for (int i = 0; i < controller.physDrives.count; ++i) {
            const CPhysDrive& device = controller.physDrives[i];
            if (device.GetChannel() == place.channel && Unread(device))
                return device.error;
        }
    }
    return 0;
}

DiskParameters CreateDiskParameters(const CController& controller, const CPhysDrive& disk)
{
    DiskParameters p;
    const ControllerChannel* channel = DiskChannel(controller, disk);
    const bool fast = channel != nullptr && (channel->record[5] == 8 || channel->record[5] == 9);
    p.transferMode = fast ? 0x31 : 0x11;
    p.transferRate = fast ? 160000 : 80000;
    p.disconnect = 1;
    p.syncTransfer = 1;
    p.cacheBits = controller.FirmwareLevel() > 18 ? 0x14 : 1;
    p.taggedQueues = 1;
    p.domainValidation = 0;
    p.diskFormat = 2;
    return p;
}
