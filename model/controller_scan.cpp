// CController::ScanDevices and the device lookup: the physical device list
// with the disks' links to enclosure processors and enclosure configurations.
#include "controller.h"

#include "byte_order.h"
#include "ctl_channels.h"
#include "ctl_commands.h"
#include "ctl_devices.h"
#include "enclosure_config_layout.h"
#include "model_alloc.h"
#include "model_errors.h"
#include "request_words.h"

#include <cstring>
#include <utility>

namespace {

// When the controller's family value equals this constant, ScanDevices also writes each channel's
// own id into configPageA.
constexpr int kFamilyOwnIdsInPage = 37;
// The answer to an enclosure record request for a configuration number the controller does not
// know; LinkEnclosureConfigs stops its walk on it.
constexpr uint16_t kStatusNoConfiguration = 0x0006;  // an identifier of no configuration

}  // namespace

// Grows the list by one and copies `d` into the new last slot; false, with nothing copied, when
// SetSize fails.
bool CController::AppendDevice(const CPhysDrive& d)
{
    if (!physDrives.SetSize(physDrives.count + 1))
        return false;
    physDrives[physDrives.count - 1] = d;
    return true;
}

// Builds the device list anew from the channel list: for each channel its devices, then one entry
// for the channel's own id. Once the whole list exists, disks are linked to enclosure processors
// and configurations. Returns 1 with error 0, or 0 with the code in error.
int CController::ScanDevices()
{
    // The old list stays until the end, for what the new objects carry over.
    CArray<CPhysDrive> old = std::move(physDrives);
    const auto c = static_cast<uint16_t>(index);
    ChannelEntry entries[CONTROLLER_MAX_CHANNELS];
    uint16_t listed = 0;
    // At most CONTROLLER_MAX_CHANNELS entries are asked for, the size of `entries`; `listed`
    // receives how many came back.
    error = ctl_list_channels(c, entries, CONTROLLER_MAX_CHANNELS, &listed);
    if (error != 0)
        return 0;
    // A count past what a channel can hold is a broken reply: nothing is
    // built from it.
    for (int ch = 0; ch < listed; ++ch) {
        // Every count is checked before any device is read, so one bad channel stops the scan
        // before a single device object is built.
        if (entries[ch].devices > CHANNEL_MAX_DEVICES) {
            error = MODERR_PROTOCOL;
            return 0;
        }
    }
    // Computed once for the whole scan rather than for each channel.
    const bool ownIdsInPage = GetFamily(FAMILY_MODE_FAMILY) == kFamilyOwnIdsInPage;
    for (int ch = 0; ch < listed; ++ch) {
        for (int d = 0; d < static_cast<int>(entries[ch].devices); ++d) {
            // Building the object reads the device from the controller; a failed read shows in
            // dev.error, not in an exception.
            CPhysDrive dev(c, ch, d, 0, this, 1);
            // Only a lost connection stops the scan; a device with any other error is still
            // listed.
            if (ConnectionLost(dev.error)) {
                error = dev.error;  // every later read would fail the same way
                return 0;
            }
            // The old entry is matched by channel, target and lun, not by its index, which may
            // differ in the new list; a device without a target id takes nothing over, and the
            // first match wins.
            for (int k = 0; k < old.count && dev.targetId >= 0; ++k) {
                const CPhysDrive& was = old[k];
                if (was.channel == ch && was.targetId == dev.targetId && was.lun == dev.lun) {
                    for (int n = 0; n < DISK_SAMPLES; ++n)
                        dev.SetSample(n, was.samples[n]);
                    dev.progress = was.progress;
                    break;
                }
            }
            const uint8_t percent = dev.info[DEVINFO_SURFACE_PERCENT];
            // The progress is recomputed while the controller reports a surface run below
            // kSurfaceDone, or when a value was carried over from the old list. For example,
            // percent 40 with the run flag 1 gives 40; a later scan that carries 40 over and reads
            // percent kSurfaceDone gives SURFACE_FINISHED with an error count of 0, else
            // SURFACE_FINISHED_ERRORS.
            if ((dev.info[DEVINFO_SURFACE_RUNNING] == 1 && percent < kSurfaceDone) || dev.progress >= 0)
                dev.progress = percent < kSurfaceDone ? percent
                               : wire::get32(dev.info, DEVINFO_SURFACE_ERRORS) == 0 ? SURFACE_FINISHED
                                                                                    : SURFACE_FINISHED_ERRORS;
            if (!AppendDevice(dev)) {
                error = MODERR_NO_MEMORY;
                return 0;
            }
        }
        // The channel record gives its own id in byte 0; a zero byte 1 marks the channel usable.
        const uint8_t ownId = entries[ch].info[0];
        channels[ch].usable = entries[ch].info[1] == 0 ? 1 : 0;
        // The own-id entry follows the channel's devices, so each channel's devices come before
        // its own entry in the list.
        if (!AppendDevice(CPhysDrive(c, ch, ownId, 1, this, 1))) {
            error = MODERR_NO_MEMORY;
            return 0;
        }
        if (ownIdsInPage)
            configPageA[kPageOwnIds + ch] = ownId;
    }
    // Linking runs only after the list is complete, because links are indexes into physDrives and
    // an enclosure processor may be listed after the disk it serves. Each step sets error before
    // it returns false.
    if (!LinkDiskEnclosures() || !LinkEnclosureConfigs())
        return 0;
    // Cleared because the steps before may have left a code that did not stop the scan.
    error = 0;
    return 1;
}

// Both links are reset to -1 on every entry first, so non-disks and disks no enclosure claims end
// unlinked. For each disk, the address is resolved, a slot-map request is sent, and the reply's
// two identifying words are matched against each enclosure processor's.
bool CController::LinkDiskEnclosures()
{
    const auto c = static_cast<uint16_t>(index);
    for (int k = 0; k < physDrives.count; ++k) {
        CPhysDrive& disk = physDrives[k];
        disk.SetEnclosureLink(-1, -1);
        disk.SetEnclosureConfigLink(-1, -1);
        if (disk.DeviceType() != DEVICE_TYPE_DISK)
            continue;
        DriveAddress where;
        where.controller = c;
        where.channelIndex = static_cast<uint8_t>(disk.channel);
        where.deviceIndex = disk.deviceIndex;
        // A failed resolve ends all linking with its code; entries after this one keep the -1
        // links set so far.
        error = ctl_resolve_device(&where);
        if (error != 0)
            return false;
        // Zeroed so that every field not set below is sent as 0.
        uint8_t rec[SLOTMAP_SIZE] = {};
        wire::put32(rec, SLOTMAP_ADDRESS, where.deviceAddress());
        rec[SLOTMAP_ONE] = 1;
        wire::put16(rec, SLOTMAP_KIND, SLOTMAP_KIND_VALUE);
        const uint32_t rc = ctl_enclosure_cmd_11(c, rec, SLOTMAP_SIZE);
        if (ConnectionLost(rc)) {
            error = rc;
            return false;
        }
        // Any other failing answer means this disk is not reported in an enclosure; it keeps its
        // -1 link and the walk goes on.
        if (rc != 0)
            continue;
        for (int j = 0; j < physDrives.count; ++j) {
            const CPhysDrive& e = physDrives[j];
            // The processor is found by the two 32-bit words at ENCINFO_WORDS equalling those at
            // SLOTMAP_WORDS in the reply; the link stores its list index and the slot byte from
            // the reply.
            if (e.isEnclosureProcessor && wire::get32(e.enclosureInfo, ENCINFO_WORDS) == wire::get32(rec, SLOTMAP_WORDS) &&
                wire::get32(e.enclosureInfo, ENCINFO_WORDS + 4) == wire::get32(rec, SLOTMAP_WORDS + 4)) {
                disk.SetEnclosureLink(j, rec[SLOTMAP_SLOT]);
                break;
            }
        }
    }
    return true;
}

// Walks configuration ids kConfigIdBase | e for e from 0 up to enclosureConfigCount, capped at
// kMaxEnclosureConfigs so e stays in the id's low 16 bits. Each configuration is read twice: first
// its slot count, then its full list into a buffer of the size that count gives.
bool CController::LinkEnclosureConfigs()
{
    const auto c = static_cast<uint16_t>(index);
    for (uint32_t e = 0; e < enclosureConfigCount && e < kMaxEnclosureConfigs; ++e) {
        uint8_t sizeRecord[kConfigSizeRecord] = {};
        wire::put32(sizeRecord, 0, kConfigIdBase | e);
        // The first request fills the 8-byte record; its second word, at offset 4, is the slot
        // count.
        const uint32_t rc = ctl_get_enclosure_record_22(c, sizeRecord);
        if (ConnectionLost(rc)) {
            error = rc;
            return false;
        }
        // The controller numbers its configurations from 0 without gaps: the
        // first number it does not know ends the walk, whatever the count said.
        if (IsControllerStatus(rc, kStatusNoConfiguration))
            break;
        if (rc != 0)
            continue;
        const uint64_t n = wire::get32(sizeRecord, 4);
        // Computed in 64 bits so that no slot count can wrap. For example, n = 3 gives 32 + 8 + 3
        // * 8 = 64 bytes. The limit test keeps it within kMaxRequestSize before it is narrowed for
        // the request.
        const uint64_t size = kConfigHead + kConfigTail + kConfigEntry * n;
        // An empty or oversized configuration is skipped, not reported as an error.
        if (n == 0 || size > kMaxRequestSize)
            continue;
        auto* buf = static_cast<uint8_t*>(ModelAlloc(static_cast<size_t>(size)));
        // A failed allocation skips only this configuration.
        if (buf == nullptr)
            continue;
        // The id and slot count go into the zeroed head so the controller knows which
        // configuration and how many entries to fill.
        std::memset(buf, 0, static_cast<size_t>(size));
        wire::put32(buf, 0, kConfigIdBase | e);
        wire::put32(buf, kConfigSlotCount, static_cast<uint32_t>(n));
        const uint32_t listRc = ctl_get_enclosure_list(c, buf, static_cast<uint16_t>(size));
        if (listRc == 0) {
            for (uint64_t i = 0; i < n; ++i) {
                const uint8_t* entry = buf + kConfigHead + kConfigEntry * i;
                // Each 8-byte entry names the disk by bytes 5 (channel) and 6 (target), looked up
                // with lun 0. Word 0 and byte 7 become the disk's configuration link; an entry
                // with no matching device is ignored.
                const int k = FindPhysDrive(entry[5], entry[6], 0);
                if (k >= 0)
                    physDrives[k].SetEnclosureConfigLink(static_cast<int>(wire::get32(entry, 0)), entry[7]);
            }
        }
        // Freed before the lost-connection test, so the early return does not keep the buffer.
        ModelFree(buf);
        if (ConnectionLost(listRc)) {
            error = listRc;
            return false;
        }
    }
    return true;
}

// A linear search by address; the first match, or -1 when no entry has it. A channel's own-id
// entry can match as well.
int CController::FindPhysDrive(int channel, int targetId, int lun) const
{
    for (int k = 0; k < physDrives.count; ++k) {
        const CPhysDrive& d = physDrives[k];
        if (d.channel == channel && d.targetId == targetId && d.lun == lun)
            return k;
    }
    return -1;
}

int CController::ReadEnclosureConfig(void* record, size_t size)
{
    // A size above kMaxRequestSize is refused with MODERR_BAD_PARAMETER and no request is sent;
    // otherwise the size is narrowed to 16 bits for the request.
    error = size > kMaxRequestSize ? MODERR_BAD_PARAMETER
                                   : ctl_get_enclosure_list(static_cast<uint16_t>(index), record, static_cast<uint16_t>(size));
    return error == 0 ? 1 : 0;
}

int CController::WriteEnclosureConfig(void* record, size_t size)
{
    // Same size rule as ReadEnclosureConfig.
    error = size > kMaxRequestSize ? MODERR_BAD_PARAMETER
                                   : ctl_enclosure_cmd_20(static_cast<uint16_t>(index), record, static_cast<uint16_t>(size));
    return error == 0 ? 1 : 0;
}

int CController::ResetEnclosureConfig(void* record, size_t size)
{
    // Same size rule as ReadEnclosureConfig.
    error = size > kMaxRequestSize ? MODERR_BAD_PARAMETER
                                   : ctl_enclosure_cmd_24(static_cast<uint16_t>(index), record, static_cast<uint16_t>(size));
    return error == 0 ? 1 : 0;
}

int CController::GetEnclosureInfo(void* sizeRecord)
{
    // The caller's record is sent as it is, so it must already hold the configuration id in its
    // first word.
    error = ctl_get_enclosure_record_22(static_cast<uint16_t>(index), sizeRecord);
    return error == 0 ? 1 : 0;
}

int CController::RemoveEnclosureConfigs(int mode)
{
    // Only the low byte of `mode` reaches the controller.
    uint8_t byte = static_cast<uint8_t>(mode);
    error = ctl_set_enclosure_byte(static_cast<uint16_t>(index), &byte);
    return error == 0 ? 1 : 0;
}
