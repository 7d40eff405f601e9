// CController::GetInfo: reads the controller's information, pages, channel
// records and settings page. Every request's result goes into the error
// word; requests that older firmware or other buses do not answer are
// optional and never fail the read.
#include "controller.h"

#include "byte_order.h"
#include "controller_family.h"
#include "controller_texts.h"
#include "ctl_channels.h"
#include "ctl_commands.h"
#include "ctl_driver_requests.h"
#include "ctl_drives.h"
#include "enclosure_config_layout.h"
#include "model_errors.h"
#include "request_words.h"

#include <cstdio>
#include <cstring>

namespace {

// Firmware level words the model serves.
struct LevelRange {
    // Both bounds are inclusive: IsServedLevel accepts a word w when low <= w <= high, so 0x124
    // itself is served.
    uint16_t low;
    uint16_t high;
};
// The high byte tells the two ranges apart, and ReadBoard tests (word >> 8) == 2 for the second.
// For example, 0x118 and 0x224 are served, while 0x125 and 0x200 make ReadLevelTypeAndFeatures
// fail with MODERR_FIRMWARE_VERSION.
constexpr LevelRange kServedLevels[] = {{0x112, 0x124}, {0x212, 0x224}};

constexpr uint8_t kFeatureByteSpecial = 1;     // with RAID firmware on a level 2xx word ...
constexpr uint8_t kFeatureByteRaid = 0x33;     // ... it stands for RAID 0, 10, 4 and 5
// When FirmwareLevel() is at or below this, ReadBoard zeroes BOARD_DETAILS_CLEARED_OLD in the
// details the controller returned.
constexpr uint8_t kLastLevelWithOldDetails = 18;
constexpr uint32_t kBoardDetailsPreset104 = 512;
// Written into request fields before a call, and stored in the first word of a channel's loop or
// port record when that read fails, so a missing record can be told from a filled one.
constexpr uint32_t kNoRecord = 0xFFFFFFFF;

bool IsServedLevel(uint16_t word)
{
    for (const LevelRange& r : kServedLevels)
        if (word >= r.low && word <= r.high)
            return true;
    return false;
}

// The 12-byte header of a channel descriptions request.
void PutDescriptionHeader(uint8_t* h, uint8_t wanted, uint8_t first, uint8_t last)
{
    // The first word is a kNoRecord preset and the last is the header size; wanted is the entry
    // count and first..last an inclusive channel range. ReadBoard sends 0, 0, 0 only to learn the
    // count, which comes back in byte 7.
    wire::put32(h, 0, kNoRecord);
    h[4] = wanted;
    h[5] = first;
    h[6] = last;
    h[7] = 0;
    wire::put32(h, 8, CHANNEL_DESC_HEADER);
}

}  // namespace

int CController::GetInfo()
{
    // Every field is reset before any request, so a step that fails part way leaves zeros rather
    // than values from an earlier GetInfo.
    info = ControllerInfo{};
    std::memset(boardInfo, 0, sizeof boardInfo);
    std::memset(cacheInfo, 0, sizeof cacheInfo);
    std::memset(boardDetails, 0, sizeof boardDetails);
    enclosureConfigCount = 0;
    enclosureRecordWord = 0;
    std::memset(configPageA, 0, sizeof configPageA);
    std::memset(controllerRecord1, 0, sizeof controllerRecord1);
    std::memset(controllerRecord2, 0, sizeof controllerRecord2);
    std::memset(configPageB, 0, sizeof configPageB);
    std::memset(settingsPage, 0, sizeof settingsPage);
    for (ControllerChannel& ch : channels)
        ch = ControllerChannel{};
    // A hot plug that locked keeps its lists, so that EndHotPlug unlocks what was locked.
    if (!HotPlugLocked())
        std::memset(hotPlugState, 0, sizeof hotPlugState);
    firmwareProgress = nullptr;

    // The order matters: ReadBoard uses featureByte and firmwareLevelWord from
    // ReadLevelTypeAndFeatures, ReadChannels uses ReadBoard's channelCount, and
    // ReadSettingsAndExtras uses featureByte. The first step that fails stops the rest, and its
    // error is kept.
    if (!ReadDriverVersions() || !ReadLevelTypeAndFeatures() || !ReadBoard() || !ReadPages() ||
        !ReadChannels() || !ReadSettingsAndExtras())
        return 0;
    error = 0;
    return 1;
}

bool CController::ReadDriverVersions()
{
    const auto c = static_cast<uint16_t>(index);
    uint16_t version = 0xFFFF;
    error = ctl_get_driver_version(c, &version);
    if (error != 0)
        return false;
    // The version is read as signed, so zero and anything from 0x8000 up are refused; the 0xFFFF
    // preset, if left unchanged, is -1.
    if (static_cast<int16_t>(version) <= 0) {
        error = MODERR_DRIVER_VERSION;
        return false;
    }
    // The second call overwrites version, and only its value is stored; the first one serves as a
    // check.
    error = ctl_get_driver_version_2(c, &version);
    if (error != 0)
        return false;
    info.driverVersion = version;

    uint8_t capability = 0;
    // A failed capability request is not a failure: only the flag is left unset, and the next
    // request overwrites error.
    error = ctl_get_driver_capability(&capability);
    if (error == 0 && capability != 0)
        flags |= CONTROLLER_FLAG_DRIVER_CAPABILITY;

    uint8_t text[DRIVER_TEXT_RECORD_SIZE] = {};
    // The record carries its own size in its first word before the request.
    wire::put32(text, 0, DRIVER_TEXT_RECORD_SIZE);
    error = ctl_get_driver_version_text(c, text);
    if (error == 0) {
        CopyRecordText(info.driverText, sizeof info.driverText, text + DRIVER_TEXT_RECORD_TEXT,
                       DRIVER_TEXT_RECORD_SIZE - DRIVER_TEXT_RECORD_TEXT);
        info.driverVersionValue = static_cast<int32_t>(wire::get32(text, DRIVER_TEXT_RECORD_VALUE));
    } else {
        // Without the text record, the text is formatted from the numeric version. The step still
        // succeeds with error nonzero.
        FormatDriverText(info.driverText, sizeof info.driverText, info.driverVersion);
    }
    return true;
}

bool CController::ReadLevelTypeAndFeatures()
{
    const auto c = static_cast<uint16_t>(index);
    uint8_t cache[CACHE_INFO_SIZE] = {};
    error = ctl_read_cache_info(c, cache);
    if (error != 0)
        return false;
    std::memcpy(cacheInfo, cache, sizeof cacheInfo);
    info.firmwareLevelWord = wire::get16(cache, CACHE_INFO_LEVEL);
    if (!IsServedLevel(info.firmwareLevelWord)) {
        error = MODERR_FIRMWARE_VERSION;
        return false;
    }

    CtlTypeInfo type;
    type.controller = c;
    error = ctl_get_controller_type(&type);
    if (error != 0)
        return false;
    info.controllerClass = type.controllerClass;
    info.subtype = type.subtype;
    info.ident2 = type.ident2;
    info.ident3 = type.ident3;
    info.ident = type.ident;
    info.pciLocation = type.busSlot;

    uint8_t features[BOARD_FEATURES_SIZE] = {};
    error = ctl_get_board_features(c, 0, kControllerTarget, features);
    if (error != 0)
        return false;
    // The four bytes are taken in order: chaining, RAID 0, RAID 1, then the feature byte that
    // ReadBoard and ReadSettingsAndExtras use.
    info.chainingValue = features[0];
    info.raid0Value = features[1];
    info.raid1Value = features[2];
    info.featureByte = features[3];

    // An unknown family fails the read even after every request has succeeded.
    if (GetFamily(FAMILY_MODE_BUS) == FAMILY_NONE) {
        error = MODERR_UNKNOWN_FAMILY;
        return false;
    }
    return true;
}

bool CController::ReadBoard()
{
    const auto c = static_cast<uint16_t>(index);
    error = ctl_get_board_info(c, boardInfo);
    if (error != 0)
        return false;
    // The board info count is only a fallback. It is replaced by the description count when that
    // request succeeds, then clamped so channels[] and the descriptions buffer stay in bounds.
    info.channelCount = boardInfo[BOARD_INFO_CHANNELS];
    // Example: feature byte 1 with level word 0x218 gives 0x218 >> 8 = 2, and with a nonzero
    // RaidFirmwareMark it becomes 0x33. With 0x118 it stays 1.
    if (info.featureByte == kFeatureByteSpecial && (info.firmwareLevelWord >> 8) == 2 && RaidFirmwareMark() != 0)
        info.featureByte = kFeatureByteRaid;

    uint8_t head[CHANNEL_DESC_HEADER] = {};
    PutDescriptionHeader(head, 0, 0, 0);
    error = ctl_get_channel_descriptions(c, head, sizeof head);
    if (error == 0)
        info.channelCount = head[7];
    if (info.channelCount > CONTROLLER_MAX_CHANNELS)
        info.channelCount = CONTROLLER_MAX_CHANNELS;

    CopyRecordText(info.typeName, sizeof info.typeName, boardInfo + BOARD_INFO_TYPE_NAME, BOARD_INFO_TYPE_NAME_SIZE);
    if (GetFamily(FAMILY_MODE_BUS) == BUS_KIND_PCI)
        FormatPciText(info.pciText, sizeof info.pciText, info.pciLocation);
    else
        info.pciText[0] = '\0';
    // This uses featureByte after any RAID replacement, so the firmware letter follows it.
    FormatFirmwareText(info.firmwareText, sizeof info.firmwareText, FirmwareVersionWord(),
                       FirmwareLetter(info.featureByte), wire::get32(boardInfo, BOARD_INFO_FW_REVISION));

    uint8_t details[BOARD_DETAILS_SIZE] = {};
    wire::put32(details, 0, BOARD_DETAILS_SIZE);
    // If the controller fills no row, the 0xFF preset stays. The flash code then takes the
    // family's default component rules instead of a rule row.
    details[BOARD_DETAILS_ROW] = 0xFF;
    wire::put32(details, BOARD_DETAILS_BOARD_TYPE, kNoRecord);
    wire::put32(details, BOARD_DETAILS_PRESET_104, kBoardDetailsPreset104);
    error = ctl_get_board_details(c, details);
    if (error != 0)
        return false;
    if (FirmwareLevel() <= kLastLevelWithOldDetails)
        details[BOARD_DETAILS_CLEARED_OLD] = 0;
    // The details are copied only after a successful read, so on failure boardDetails keeps
    // GetInfo's zeros.
    std::memcpy(boardDetails, details, sizeof boardDetails);
    return true;
}

bool CController::ReadPages()
{
    const auto c = static_cast<uint16_t>(index);
    using PageReader = CtlResult (*)(uint16_t, uint32_t, void*);
    const struct {
        uint8_t* page;
        PageReader read;
    } pages[] = {{configPageA, ctl_get_config_page_a}, {configPageB, ctl_get_config_page_b}};
    // Each page gets its size and a kNoRecord version preset before the read. Firmware above
    // CONFIG_PAGE_OPTIONS2_VERSION also gets the second option count. Either page failing fails
    // GetInfo.
    for (const auto& p : pages) {
        wire::put32(p.page, 0, CONFIG_PAGE_SIZE);
        wire::put32(p.page, CONFIG_PAGE_VERSION, kNoRecord);
        if (FirmwareVersion() > CONFIG_PAGE_OPTIONS2_VERSION)
            p.page[CONFIG_PAGE_OPTION_COUNT2] = CONFIG_PAGE_OPTION_COUNT2_NEW;
        error = p.read(c, 0, p.page);
        if (error != 0)
            return false;
    }

    // The kind byte selects which record is read. Record 1, which FlashSize, FlashBase and
    // BootFlag read, is required. Record 2 is optional: its error is overwritten by the log state
    // request.
    controllerRecord1[CONTROLLER_RECORD_KIND] = 1;
    error = ctl_get_controller_record_4e(c, controllerRecord1);
    if (error != 0)
        return false;
    controllerRecord2[CONTROLLER_RECORD_KIND] = 2;
    error = ctl_get_controller_record_4e(c, controllerRecord2);

    uint8_t log[LOG_STATE_SIZE] = {};
    // logState is reset first so a failed read leaves 0, not an older word; every flash request
    // carries it.
    logState = 0;
    error = ctl_get_log_state(c, log);
    if (error == 0)
        logState = wire::get32(log, 0);
    return true;
}

bool CController::ReadChannels()
{
    const auto c = static_cast<uint16_t>(index);
    for (int i = 0; i < info.channelCount; ++i) {
        // The leading byte selects the channel, and each channel record is required.
        channels[i].record[0] = static_cast<uint8_t>(i);
        error = ctl_get_channel_record(c, channels[i].record);
        if (error != 0)
            return false;
    }
    // These defaults stand unless the descriptions request succeeds and overwrites them.
    const uint8_t defaultKind = GetFamily(FAMILY_MODE_FAMILY) == FAMILY_FC ? CHANNEL_KIND_FC : CHANNEL_KIND_SCSI;
    for (int i = 0; i < info.channelCount; ++i) {
        channels[i].address = CHANNEL_DEFAULT_ADDRESS;
        channels[i].kind = defaultKind;
        channels[i].number = static_cast<uint8_t>(i);
        channels[i].descTail = CHANNEL_DESC_DEFAULT_TAIL;
    }
    // The descriptions and kind records are optional. Their failures leave error set, but
    // ReadChannels still succeeds.
    ReadChannelDescriptions();
    for (int i = 0; i < info.channelCount; ++i)
        ReadChannelKindRecords(channels[i], i);
    return true;
}

void CController::ReadChannelDescriptions()
{
    if (info.channelCount <= 0)
        return;
    const int n = info.channelCount;
    // The buffer holds the maximum, but only n entries are requested. For n = 3, the size is the
    // header plus three entries and the range is 0..2.
    uint8_t buf[CHANNEL_DESC_HEADER + CONTROLLER_MAX_CHANNELS * CHANNEL_DESC_ENTRY] = {};
    const size_t size = CHANNEL_DESC_HEADER + static_cast<size_t>(n) * CHANNEL_DESC_ENTRY;
    PutDescriptionHeader(buf, static_cast<uint8_t>(n), 0, static_cast<uint8_t>(n - 1));
    error = ctl_get_channel_descriptions(static_cast<uint16_t>(index), buf, static_cast<uint16_t>(size));
    if (error != 0)
        return;
    for (int i = 0; i < n; ++i) {
        const size_t at = CHANNEL_DESC_HEADER + static_cast<size_t>(i) * CHANNEL_DESC_ENTRY;
        // Each entry is a 4-byte address, a kind byte, a number byte and a 2-byte tail.
        channels[i].address = wire::get32(buf, at);
        channels[i].kind = buf[at + 4];
        channels[i].number = buf[at + 5];
        channels[i].descTail = wire::get16(buf, at + 6);
    }
}

void CController::ReadChannelKindRecords(ControllerChannel& ch, int c)
{
    // Channel 0 is 'A' and channel 2 is 'C'.
    const char letter = static_cast<char>('A' + c);
    // Only FC channels get loop and port records. SATA is named without a letter, and every other
    // non-FC kind is named SCSI.
    if (ch.kind == CHANNEL_KIND_SATA) {
        std::snprintf(ch.name, sizeof ch.name, "SATA");
        return;
    }
    if (ch.kind != CHANNEL_KIND_FC) {
        std::snprintf(ch.name, sizeof ch.name, "SCSI-%c", letter);
        return;
    }
    std::snprintf(ch.name, sizeof ch.name, "FCAL-%c", letter);
    const auto ctl = static_cast<uint16_t>(index);
    const uint32_t target = ctl_channel_target(ChannelDesc{ch.address, ch.number});
    // The channel number goes in the first word before each request; on failure that word becomes
    // kNoRecord.
    wire::put32(ch.loop, 0, ch.number);
    error = ctl_get_fc_loop_info(ctl, target, ch.loop);
    if (error != 0)
        wire::put32(ch.loop, 0, kNoRecord);
    wire::put32(ch.port, 0, ch.number);
    error = ctl_get_fc_port_info(ctl, target, ch.port);
    if (error != 0)
        wire::put32(ch.port, 0, kNoRecord);
}

int CController::ReadEnclosureConfigCount()
{
    enclosureConfigCount = 0;
    enclosureRecordWord = 0;
    uint8_t enclosure[ENCLOSURE_RECORD_23_SIZE] = {};
    wire::put32(enclosure, 0, ENCLOSURE_RECORD_23_QUERY);
    error = ctl_get_enclosure_record_23(static_cast<uint16_t>(index), enclosure);
    if (error != 0)
        return 0;
    const uint32_t count = wire::get32(enclosure, 4);
    // A refused count leaves enclosureConfigCount and enclosureRecordWord at 0.
    if (count > kMaxEnclosureConfigs) {
        error = MODERR_PROTOCOL;  // more than the identifiers can number
        return 0;
    }
    enclosureConfigCount = count;
    enclosureRecordWord = wire::get32(enclosure, 8);
    return 1;
}

bool CController::ReadSettingsAndExtras()
{
    const auto c = static_cast<uint16_t>(index);
    // A nonzero feature byte selects the feature settings set; otherwise set 0 is requested.
    settingsPage[SETTINGS_PAGE_SET] = info.featureByte != 0 ? SETTINGS_SET_FEATURE_BASE : 0;
    error = ctl_get_settings_page_31(c, settingsPage);
    if (error != 0)
        return false;

    ReadEnclosureConfigCount();
    // The enclosure count is optional, so its error is dropped.
    error = 0;

    uint8_t param[CONTROLLER_PARAM_SIZE] = {};
    wire::put32(param, CONTROLLER_PARAM_KIND, CONTROLLER_PARAM_NON_BUILD);
    error = ctl_get_controller_param_6e(c, param, sizeof param);
    // Kind and writeFlag are set either way. On failure, value and flags become 0 and the error is
    // cleared, so this request never fails GetInfo.
    controllerParam.kind = CONTROLLER_PARAM_NON_BUILD;
    controllerParam.writeFlag = 0;
    if (error == 0) {
        controllerParam.value = wire::get32(param, CONTROLLER_PARAM_VALUE);
        controllerParam.flags = param[CONTROLLER_PARAM_FLAGS];
    } else {
        controllerParam.value = 0;
        controllerParam.flags = 0;
        error = 0;
    }
    return true;
}
