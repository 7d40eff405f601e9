/*
 * Builds a disk's position text from its channel record and target ID; each step goes through
 * DiskChannel, so a channel outside the records gives empty text.
 */
#include "disk_position.h"

#include <algorithm>
#include <cstring>

const ControllerChannel* DiskChannel(const CController& controller, const CPhysDrive& disk)
{
    const int count = std::min(controller.info.channelCount, CONTROLLER_MAX_CHANNELS);
    if (disk.channel < 0 || disk.channel >= count)
        return nullptr;
    return &controller.channels[disk.channel];
}

std::string DiskChannelPrefix(const CController& controller, const CPhysDrive& disk)
{
    const ControllerChannel* channel = DiskChannel(controller, disk);
    if (channel == nullptr)
        return {};
    // The name may fill its array without a terminator, so strnlen bounds it.
    std::string prefix(channel->name, strnlen(channel->name, sizeof channel->name));
    prefix += '-';
    if (channel->kind == CHANNEL_KIND_SATA) {
        // Channel 1 on SATA gives 'B', so the prefix becomes "SATA-B-".
        prefix += static_cast<char>('A' + disk.channel);
        prefix += '-';
    }
    return prefix;
}

std::string DiskPositionText(const CController& controller, const CPhysDrive& disk)
{
    const std::string prefix = DiskChannelPrefix(controller, disk);
    return prefix.empty() ? prefix : prefix + std::to_string(disk.targetId);
}
