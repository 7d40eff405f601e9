/*
 * Answers the controller's ioctl calls against the simulated firmware state. Each handler checks
 * the size and preset words of the call's parameter buffer, then either fills c.param with an
 * answer or stores what it carries into the firmware state, and returns a firmware status. Helpers
 * in the anonymous namespace do the shared work: fixed-size answers, configuration page reads,
 * conversion of device information between the newest layout and the one of the controller's
 * interface level, and finding the channel a call addresses. Kept records are stored per key and
 * target, so a read with the same key and target returns what the last write stored. Some handlers
 * leave state that later calls depend on, such as the pending commit after a rename or the page
 * step after a page write.
 */
#include "ioctl_handlers.h"

#include "command_words.h"
#include "device_commands.h"
#include "drive_config.h"

#include <byte_order.h>

#include <algorithm>

namespace kzmsim {

namespace {

// addressedChannel compares targets with the channel address ORed with 0xFFFF, so channel 0x20000
// gives 0x2FFFF; this target is also accepted for any channel number during the probe or when
// descriptions are refused.
constexpr uint32_t FIRST_CHANNEL_TARGET = 0x2FFFF;   // channel 0x20000 as a whole
constexpr uint32_t PAGE_VERSION_PRESET = 0xFFFFFFFF; // word 4 of a page read request
// Byte 364 holds the count of second option bytes, which start at byte 365; answerPage returns at
// most 15 of them, so at most bytes 365..379.
constexpr size_t PAGE_SECOND_OPTION_COUNT = 364;
constexpr size_t PAGE_SECOND_OPTIONS = 365;
constexpr uint32_t BOARD_DETAILS_BLOCK_PRESET = 512;  // u32 at 104 of the request
constexpr uint32_t BOARD_TYPE_PRESET = 0xFFFFFFFF;    // u32 at 184 of the request
constexpr uint8_t COMPONENT_ROW_PRESET = 0xFF;        // byte 236 of the request
constexpr uint8_t FIRST_CACHE_SET_WITH_FEATURES = 50;
constexpr uint8_t CACHE_SET_COUNT = 4;                // NUM_SETS of the factory sets

// Answers a fixed-size record; a request of another size is refused.
template <typename Bytes>
uint32_t answer(IoctlCall& c, const Bytes& record)
{
    // A size mismatch copies nothing, so the caller's buffer stays as it was sent.
    if (c.param.size() != record.size())
        return FW_STATUS_BAD_RECORD;
    std::copy(record.begin(), record.end(), c.param.begin());
    return ok();
}

// Converts a newest-layout device information record to the controller's layout.
void toControllerLayout(uint32_t level, const DeviceInfoBytes& in, std::vector<uint8_t>& out)
{
    // Zeroing first leaves every byte past the converted record at zero.
    std::fill(out.begin(), out.end(), 0);
    DeviceInfoBytes r{};
    if (level == LEVEL_OLD_LISTS) {
        // The old layout is the first 51 bytes of the newest one; the rest of r stays zero.
        std::copy_n(in.begin(), 51, r.begin());
    } else if (level == LEVEL_MIDDLE_DEVICE_A || level == LEVEL_MIDDLE_DEVICE_B) {
        // The middle layouts keep bytes 0..51, then take the words at 60 and 64 down to 52 and 56
        // and bytes 72 and 73 down to 60 and 61.
        std::copy_n(in.begin(), 52, r.begin());
        wire::put32(r.data(), 52, wire::get32(in.data(), 60));
        wire::put32(r.data(), 56, wire::get32(in.data(), 64));
        r[60] = in[72];
        r[61] = in[73];
    } else {
        r = in;
    }
    // The copy is cut to the shorter of the two, so a short buffer gets a truncated record.
    std::copy_n(r.begin(), std::min(r.size(), out.size()), out.begin());
}

// The reverse of toControllerLayout.
DeviceInfoBytes fromControllerLayout(uint32_t level, const std::vector<uint8_t>& in, DeviceInfoBytes base)
{
    DeviceInfoBytes r{};
    // A short input leaves the rest of r zero before the fields are moved.
    std::copy_n(in.begin(), std::min(in.size(), r.size()), r.begin());
    if (level == LEVEL_OLD_LISTS) {
        std::copy_n(r.begin(), 51, base.begin());
    } else if (level == LEVEL_MIDDLE_DEVICE_A || level == LEVEL_MIDDLE_DEVICE_B) {
        std::copy_n(r.begin(), 52, base.begin());
        wire::put32(base.data(), 60, wire::get32(r.data(), 52));
        wire::put32(base.data(), 64, wire::get32(r.data(), 56));
        base[72] = r[60];
        base[73] = r[61];
    } else {
        base = r;
    }
    return base;
}

// A configuration page as a read answers it: the caller presets the size word
// and -1 in the version word, and in byte 364 how many second option bytes it
// takes (15 on firmware that has them); no more than that many come back.
uint32_t answerPage(IoctlCall& c, const ConfigPage& page)
{
    // Both presets must match; a request with the right size word but another version word is
    // refused.
    if (wire::get32(c.param.data(), 0) != CONFIG_PAGE_SIZE_WORD || wire::get32(c.param.data(), 4) != PAGE_VERSION_PRESET)
        return FW_STATUS_BAD_RECORD;
    // The answer carries the smaller of the caller's count and the page's own. Example: the caller
    // asks for 15 and the page has 10, so byte 364 answers 10 and bytes from 375 on are zeroed.
    const uint8_t taken = std::min(c.param[PAGE_SECOND_OPTION_COUNT], page[PAGE_SECOND_OPTION_COUNT]);
    std::copy(page.begin(), page.end(), c.param.begin());
    c.param[PAGE_SECOND_OPTION_COUNT] = taken;
    // The fill starts at most 15 bytes past 365, even when the page's count is larger.
    std::fill(c.param.begin() + static_cast<std::ptrdiff_t>(PAGE_SECOND_OPTIONS + std::min<size_t>(taken, 15)),
              c.param.end(), 0);
    return ok();
}

// True when byte 4 of a cache parameter set request names one of the
// controller's sets: 50..53 on controllers with RAID feature bits, else 0..3.
bool knownCacheSet(const ControllerFirmware& fw, uint8_t set)
{
    const uint8_t first = fw.identity.board.features[3] != 0 ? FIRST_CACHE_SET_WITH_FEATURES : 0;
    return set >= first && set < first + CACHE_SET_COUNT;
}

// The cache parameter set named by byte 4 of a settings page request.
SettingsPage cacheSet(const ControllerFirmware& fw, uint8_t set)
{
    // A set that was never written, or was reset, reads as its default.
    const auto it = fw.cacheSets.find(set);
    return it == fw.cacheSets.end() ? defaultCacheSet(set) : it->second;
}

// The Fibre Channel channel whose number is word 0 of the request, or none.
const Channel* fibreChannel(ControllerFirmware& fw, const IoctlCall& c)
{
    // A buffer too short to hold word 0 addresses no channel.
    if (c.param.size() < 4)
        return nullptr;
    const Channel* ch = addressedChannel(fw, c, wire::get32(c.param.data(), 0));
    // Only kind 3 channels qualify; any other kind makes the Fibre Channel commands answer
    // FW_STATUS_INVALID_TARGET.
    return ch && ch->kind == 3 ? ch : nullptr;
}

}  // namespace

// Reads the record kept under (key, target) into the zeroed buffer, cut to the buffer's size. A
// record that was never kept reads as zeros and still succeeds.
uint32_t readKeptRecord(ControllerFirmware& fw, IoctlCall& c, uint32_t key)
{
    std::fill(c.param.begin(), c.param.end(), 0);
    const auto it = fw.records.find({key, c.target});
    if (it != fw.records.end())
        std::copy_n(it->second.begin(), std::min(it->second.size(), c.param.size()), c.param.begin());
    return ok();
}

// Stores the whole buffer, replacing any earlier record for the same key and target.
uint32_t keepRecord(ControllerFirmware& fw, IoctlCall& c, uint32_t key)
{
    fw.records[{key, c.target}] = c.param;
    return ok();
}

// Finds channel `number` and accepts it only when the call's target is that channel's address ORed
// with 0xFFFF, or the first channel's target under the conditions below; otherwise returns null.
const Channel* addressedChannel(ControllerFirmware& fw, const IoctlCall& c, uint32_t number)
{
    const Channel* ch = fw.channelByNumber(number);
    if (!ch)
        return nullptr;
    if (c.target == (ch->address | 0xFFFF))
        return ch;
    // The channel probe counts channels by number on the first channel's
    // address; without channel descriptions every channel has that address.
    const bool probe = c.key == 0x20000005;
    if (c.target == FIRST_CHANNEL_TARGET && (probe || fw.descriptionsRefused()))
        return ch;
    return nullptr;
}

// Writes the number of listed drives into word 0, unless the scenario presets reportedDrives,
// which is reported instead.
uint32_t driveCountCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Mirror components other than the head are reached through their chain.
    const auto listed = std::count_if(fw.logicalDrives.begin(), fw.logicalDrives.end(),
                                      [&](const auto& d) { return listedDrive(fw, d.first); });
    wire::put32(c.param.data(), 0, fw.identity.reportedDrives.value_or(static_cast<uint32_t>(listed)));
    return ok();
}

// Fills the buffer with listed drive numbers, 4 bytes each, until it is full; drives that are not
// listed are skipped and unused slots stay zero.
uint32_t driveListCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (c.param.size() % 4 != 0)
        return FW_STATUS_BAD_RECORD;
    std::fill(c.param.begin(), c.param.end(), 0);
    size_t off = 0;
    for (const auto& [number, drive] : fw.logicalDrives) {
        if (off + 4 > c.param.size())
            break;
        if (!listedDrive(fw, number))
            continue;
        wire::put32(c.param.data(), off, number);
        off += 4;
    }
    return ok();
}

uint32_t cacheInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    std::fill(c.param.begin(), c.param.end(), 0);
    // Works on a copy, so word 0 of the stored parameters is not changed by the interface level
    // put there.
    std::array<uint8_t, CACHE_PARAM_SIZE> params = fw.cacheParams;
    wire::put32(params.data(), 0, fw.identity.interfaceLevel);
    std::copy(params.begin(), params.end(), c.param.begin());
    return ok();
}

uint32_t setCacheConfigCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Word 0 is kept from the stored parameters; cacheInfoCmd answers the interface level there
    // anyway.
    std::copy(c.param.begin() + 4, c.param.begin() + CACHE_PARAM_SIZE, fw.cacheParams.begin() + 4);
    return ok();
}

// The call's target is the drive number. The answer layout depends on whether the firmware uses
// the old lists.
uint32_t driveInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const auto it = fw.logicalDrives.find(c.target);
    if (it == fw.logicalDrives.end())
        return FW_STATUS_INVALID_TARGET;
    const LogicalDrive& d = it->second;
    std::fill(c.param.begin(), c.param.end(), 0);
    uint8_t* p = c.param.data();
    const uint32_t members = d.memberCount();
    const uint32_t capacity = driveCapacityOf(fw, d);
    if (fw.oldLists()) {
        wire::put32(p, 0, d.number);
        wire::put32(p, 16, capacity);
        wire::put32(p, 20, members);
        // The type sits above bit 12, as in the type word of createDriveCmd, so type 16 answers
        // 0x10000.
        wire::put32(p, 28, static_cast<uint32_t>(d.type) << 12);
        wire::putBytes(p, 32, d.name.data(), 8);
    } else {
        wire::put32(p, 0, d.number);
        p[20] = 1;  // usable
        p[21] = d.removable ? 1 : 0;
        p[22] = d.writeProtected ? 1 : 0;
        wire::put32(p, 24, capacity);
        wire::put32(p, 28, 512);
        wire::put32(p, 32, members);
        wire::put32(p, 40, static_cast<uint32_t>(d.type) << 12);
        wire::putBytes(p, 48, d.name.data(), 8);
        // The newer layout also carries the drive's state, which fillDriveState adds.
        fillDriveState(fw, d, p);
    }
    return ok();
}

uint32_t setDriveNameCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const auto it = fw.logicalDrives.find(c.target);
    if (it == fw.logicalDrives.end())
        return FW_STATUS_INVALID_TARGET;
    // A mirror component names its whole mirror; another drive itself.
    const int64_t head = chainHead(fw, c.target);
    auto& name = head >= 0 ? fw.mirrors.at(static_cast<uint32_t>(head)).name : it->second.name;
    // Takes exactly as many bytes as the name holds from the start of the buffer.
    std::copy_n(c.param.begin(), name.size(), name.begin());
    // Marks the configuration as changed but not yet committed.
    fw.commitPending = true;
    return ok();
}

// The request is word 0 drive number, word 4 member count n, word 8 type word, then n pairs of 8
// bytes: a first word and a device address.
uint32_t createDriveCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const uint8_t* p = c.param.data();
    if (c.param.size() < 12)
        return FW_STATUS_BAD_RECORD;
    const uint32_t number = wire::get32(p, 0);
    const uint32_t n = wire::get32(p, 4);
    const uint32_t typeWord = wire::get32(p, 8);
    const uint32_t type = typeWord >> 12;
    // The size must be exactly 12 + 8n; for n = 2 that is 28 bytes. A zero count is refused.
    if (n == 0 || n > (c.param.size() - 12) / 8 || c.param.size() != 12 + 8 * static_cast<size_t>(n))
        return FW_STATUS_BAD_RECORD;
    // The low 12 bits of the type word must be zero and the type 0, 16 or 32; type 0 takes exactly
    // one member.
    if ((typeWord & 0xFFF) != 0 || (type != 0 && type != 16 && type != 32) || (type == 0 && n != 1))
        return FW_STATUS_BAD_RECORD;
    // Drive numbers range over 0..254.
    if (number > 254)
        return FW_STATUS_INVALID_TARGET;
    if (fw.logicalDrives.count(number))
        return FW_STATUS_IN_USE;
    LogicalDrive d;
    d.number = number;
    d.type = static_cast<uint16_t>(type);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t first = wire::get32(p, 12 + 8 * i);
        const uint32_t address = wire::get32(p, 16 + 8 * i);
        const Device* dev = fw.deviceAt(address);
        // A device whose info byte 48 is nonzero cannot be a member; the statistics skip such
        // devices too.
        if (!dev || dev->info[48] != 0)
            return FW_STATUS_INVALID_TARGET;
        // A device already in a drive, or named twice in this request, is refused.
        if (fw.driveOfDevice(address) >= 0 ||
            std::find(d.members.begin(), d.members.end(), address) != d.members.end())
            return FW_STATUS_IN_USE;
        d.firstWords.push_back(first);
        d.members.push_back(address);
    }
    // The drive is added only after every member passed, so a refused request leaves no partial
    // drive.
    fw.logicalDrives[number] = std::move(d);
    return ok();
}

uint32_t boardFeaturesCmd(ControllerFirmware& fw, IoctlCall& c)
{
    return answer(c, boardFeatures(fw.identity.board));
}

uint32_t getControllerOptionCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Shares key 0x16 with setControllerOptionCmd, so it reads back what that stored for the same
    // target.
    return readKeptRecord(fw, c, 0x16);
}

uint32_t setControllerOptionCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (c.param[0] > 1)
        return FW_STATUS_BAD_RECORD;  // a boolean option
    return keepRecord(fw, c, 0x16);
}

uint32_t boardInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    return answer(c, boardInformation(fw.identity.board, fw.channels.size()));
}

uint32_t configPageACmd(ControllerFirmware& fw, IoctlCall& c)
{
    return answerPage(c, fw.configPageA);
}

uint32_t configPageBCmd(ControllerFirmware& fw, IoctlCall& c)
{
    return answerPage(c, fw.pageB);
}

uint32_t setConfigPageCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Only the size word is checked; the version preset that a page read needs is not required
    // here.
    if (wire::get32(c.param.data(), 0) != CONFIG_PAGE_SIZE_WORD)
        return FW_STATUS_BAD_RECORD;
    ConfigPage page{};
    std::copy(c.param.begin(), c.param.end(), page.begin());
    fw.writeConfigPageA(page);
    // Clearing the flash handle and flag drops any flash progress of an earlier written page.
    fw.access.page = PageStep::Written;  // until 0x2C commits it
    fw.access.pageFlashHandle = NO_FLASH_HANDLE;
    fw.access.pageFlashed = false;
    return ok();
}

uint32_t getSettingsPageCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (!knownCacheSet(fw, c.param[4]))
        return FW_STATUS_BAD_RECORD;
    return answer(c, cacheSet(fw, c.param[4]));
}

uint32_t setSettingsPageCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (!knownCacheSet(fw, c.param[4]))
        return FW_STATUS_BAD_RECORD;
    // An unwritten set is created here; the whole buffer then overwrites it.
    SettingsPage& page = fw.cacheSets[c.param[4]];
    std::copy(c.param.begin(), c.param.end(), page.begin());
    return ok();
}

uint32_t resetSettingsPageCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (!knownCacheSet(fw, c.param[4]))
        return FW_STATUS_BAD_RECORD;
    // The set is erased before answer checks the size, so a wrong-sized request still resets the
    // set, though it gets FW_STATUS_BAD_RECORD.
    fw.cacheSets.erase(c.param[4]);
    return answer(c, defaultCacheSet(c.param[4]));
}

uint32_t settingsRecordCmd(ControllerFirmware&, IoctlCall& c)
{
    // Only word 8 is written; every other byte comes back as the caller sent it.
    wire::put32(c.param.data(), 8, LARGEST_PARITY_FRACTION);
    return ok();
}

uint32_t flashRecordCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Byte 0 selects record 1 or 2; any other value is refused.
    if (c.param[0] != 1 && c.param[0] != 2)
        return FW_STATUS_BAD_RECORD;
    return answer(c, flashRecord(fw.identity.board, c.param[0]));
}

uint32_t channelDescriptionsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (fw.identity.refuseChannelDescriptions)
        return FW_STATUS_NOT_SUPPORTED;
    // The request is a 12-byte header followed by whole 8-byte entries.
    if (c.param.size() < 12 || (c.param.size() - 12) % 8 != 0)
        return FW_STATUS_BAD_RECORD;
    uint8_t* p = c.param.data();
    // Byte 4 is how many descriptions are wanted, bytes 5 and 6 the first and last channel index,
    // inclusive.
    const unsigned wanted = p[4];
    const unsigned first = p[5];
    const unsigned last = p[6];
    // Byte 7 answers the channel count, capped at 255.
    p[7] = static_cast<uint8_t>(std::min<size_t>(fw.channels.size(), 255));
    size_t off = 12;
    // Stops at the last index, the end of the channels, the wanted count or a full buffer.
    // Example: first 1, last 3, wanted 2 with four channels gives channels 1 and 2. Unused entries
    // are left as sent.
    for (unsigned i = first, k = 0; i <= last && i < fw.channels.size() && k < wanted; ++i, ++k) {
        if (off + 8 > c.param.size())
            break;
        const Channel& ch = fw.channels[i];
        wire::put32(p, off, ch.address);
        p[off + 4] = ch.kind;
        p[off + 5] = static_cast<uint8_t>(ch.number);
        wire::put16(p, off + 6, 0);
        off += 8;
    }
    return ok();
}

uint32_t boardDetailsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const uint8_t* p = c.param.data();
    // All four preset fields must match before an answer is given.
    if (wire::get32(p, 0) != BOARD_DETAILS_SIZE || wire::get32(p, 104) != BOARD_DETAILS_BLOCK_PRESET ||
        wire::get32(p, 184) != BOARD_TYPE_PRESET || p[236] != COMPONENT_ROW_PRESET)
        return FW_STATUS_BAD_RECORD;
    Record details = boardDetails(fw.identity.board);
    // Overlays the fault bus presence flags on bytes 12 onward, one per channel.
    for (size_t ch = 0; ch < fw.faultBus.present.size(); ++ch)
        details[12 + ch] = fw.faultBus.present[ch];
    return answer(c, details);
}

uint32_t controllerParamCmd(ControllerFirmware& fw, IoctlCall& c)
{
    if (c.param.size() < CONTROLLER_PARAM_SIZE || wire::get32(c.param.data(), 0) != NON_BUILD_PARAM_KIND)
        return FW_STATUS_BAD_RECORD;
    const bool offered = fw.identity.board.nonBuildOffered;
    // The buffer writes only when its PARAM_WRITE byte equals PARAM_WRITES; otherwise the call
    // only reads.
    if (c.param[PARAM_WRITE] == PARAM_WRITES) {
        if (!offered)
            return FW_STATUS_NOT_SUPPORTED;
        // Bit 0 of byte 9 sets the mode; the other bits are ignored.
        fw.nonBuildMode = (c.param[9] & 1) != 0;
    }
    // Reads and writes both answer whether the mode is offered in word 4 and the current mode in
    // byte 9.
    wire::put32(c.param.data(), 4, offered ? 1 : 0);
    c.param[9] = fw.nonBuildMode ? 1 : 0;
    return ok();
}

uint32_t setLogStateCmd(ControllerFirmware& fw, IoctlCall& c)
{
    fw.logState = wire::get32(c.param.data(), 0);
    return ok();
}

uint32_t memberListCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const auto it = fw.logicalDrives.find(c.target);
    if (it == fw.logicalDrives.end())
        return FW_STATUS_INVALID_TARGET;
    if (c.param.size() % 8 != 0)
        return FW_STATUS_BAD_RECORD;
    std::fill(c.param.begin(), c.param.end(), 0);
    const LogicalDrive& d = it->second;
    // Each 8-byte entry is a first word and a member address, the pairs createDriveCmd took; it
    // stops when the buffer is full.
    for (size_t i = 0; i < d.members.size() && 8 * i + 8 <= c.param.size(); ++i) {
        wire::put32(c.param.data(), 8 * i, d.firstWords[i]);
        wire::put32(c.param.data(), 8 * i + 4, d.members[i]);
    }
    return ok();
}

uint32_t hostDriveRecordCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // The record of all host drives, or of the host drives of one carrying
    // drive (preset by the scenario, else zero).
    if (c.target != ALL_HOST_DRIVES && !fw.hostTables.count(c.target))
        return FW_STATUS_INVALID_TARGET;
    // Answers the record kept for this target; a target without one reads as zeros.
    return readKeptRecord(fw, c, 0x10010006);
}

uint32_t getDeviceInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    advanceSurfaceCheck(fw, c.target);  // every query moves a running surface check on
    // The device's newest-layout record goes out in the layout of the firmware's interface level.
    toControllerLayout(fw.identity.interfaceLevel, fw.deviceInfo(c.target), c.param);
    return ok();
}

uint32_t setDeviceInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Merges the written fields into the device's current record, so fields the caller's layout
    // lacks are kept.
    const DeviceInfoBytes written = fromControllerLayout(fw.identity.interfaceLevel, c.param, fw.deviceInfo(c.target));
    fw.setDeviceInfo(c.target, written);
    initialiseDisk(fw, *fw.device(c.target), written);
    return ok();
}

uint32_t channelInfoCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Word 0 is the channel number; the answer puts the device count in word 4, the channel's own
    // id in byte 8 and its info byte in byte 9.
    const Channel* ch = addressedChannel(fw, c, wire::get32(c.param.data(), 0));
    if (!ch)
        return FW_STATUS_INVALID_TARGET;
    wire::put32(c.param.data(), 4, ch->deviceCount());
    c.param[8] = ch->ownId;
    c.param[9] = ch->infoByte;
    return ok();
}

uint32_t channelDeviceListCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // The old lists have a 4-byte header with only the channel number; newer ones add the device
    // count in word 4.
    const size_t head = fw.oldLists() ? 4 : 8;
    if (c.param.size() < head || c.param.size() % 4 != 0)
        return FW_STATUS_BAD_RECORD;
    const Channel* ch = addressedChannel(fw, c, wire::get32(c.param.data(), 0));
    if (!ch)
        return FW_STATUS_INVALID_TARGET;
    if (!fw.oldLists())
        wire::put32(c.param.data(), 4, ch->deviceCount());
    // Device entries follow the header, 4 bytes each, until the buffer is full; space after the
    // last entry is left as sent.
    size_t off = head;
    for (const Device& d : ch->devices) {
        if (off + 4 > c.param.size())
            break;
        wire::put32(c.param.data(), off, d.entry);
        off += 4;
    }
    return ok();
}

uint32_t getLogStateCmd(ControllerFirmware& fw, IoctlCall& c)
{
    wire::put32(c.param.data(), 0, fw.logState);
    return ok();
}

uint32_t channelRecordCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // Here the channel number is byte 0, not a whole word.
    const Channel* ch = addressedChannel(fw, c, c.param[0]);
    if (!ch)
        return FW_STATUS_INVALID_TARGET;
    return answer(c, channelRecord(*ch));
}

uint32_t fcLoopCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const Channel* ch = fibreChannel(fw, c);
    return ch ? answer(c, fcLoopRecord(fw.identity.board, *ch)) : FW_STATUS_INVALID_TARGET;
}

uint32_t fcPortCmd(ControllerFirmware& fw, IoctlCall& c)
{
    const Channel* ch = fibreChannel(fw, c);
    return ch ? answer(c, fcPortRecord(*ch)) : FW_STATUS_INVALID_TARGET;
}

}  // namespace kzmsim
