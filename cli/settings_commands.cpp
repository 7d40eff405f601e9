/*
 * Shows and changes controller settings. Cache and delayed write go through the cache mode write,
 * and CD boot goes through the boot options record. Immediate disk start and BIOS mode go through
 * one settings record built from page A. AssignSettings applies the asked changes in a fixed order
 * (cache, delayed write, CD boot, then the page settings) and stops at the first failure, so
 * changes already written stay made. ShowSettings reads page A and the cache switches and prints
 * one line per asked setting. Only CD boot and BIOS changes set the changed flag.
 */
#include "settings_commands.h"

#include "byte_order.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kChangedFlag = 0x01;            // the controller's flag word: a setting changed
constexpr uint8_t kCdBootBit = 0x80;               // page A byte 102
constexpr uint8_t kBootOptionsKept = 0x4F;         // bits of byte 102 a CD boot change keeps
constexpr uint8_t kDiskStartOffBit = 0x01;         // page A byte 365: immediate hard disk start off
// Firmware below this version gets a boot count of 1 in the boot options record; from this version
// on, it gets 2.
constexpr uint32_t kTwoBootOptionsVersion = 0x1B0001;
constexpr uint32_t kDiskStartVersion = 0x1BFFFF;   // above it the page has the disk start switch
constexpr uint32_t kSevenDrivesPageVersion = 0x50001;  // above it page byte 15 counts
// The count written into every record SettingsFromPage builds.
constexpr uint8_t kSecondOptionsWritten = 2;

// The three lines of a switch read from the cache information.
struct SwitchLines {
    const char* off;
    const char* on;
    const char* unknown;
};

constexpr SwitchLines kCacheLines = {"Cache setting is OFF\n", "Cache setting is ON \n",
                                     "ERROR: Cache setting cannot be determined ???? \n"};
constexpr SwitchLines kDelayedWriteLines = {"Delayed Write setting is OFF\n", "Delayed Write setting is ON \n",
                                            "ERROR: Delayed Write setting cannot be determined ???? \n"};

// Value 0 prints the off line and 1 the on line; any other value, such as 2, prints the unknown
// line. It is written with printf, not Emit.
void PrintSwitch(const SwitchLines& lines, uint16_t value)
{
    std::printf("%s", value == 0 ? lines.off : value == 1 ? lines.on : lines.unknown);
}

// A BIOS mode byte with its status line and the line of a change to it.
struct BiosMode {
    int value;
    const char* shown;
    const char* assigned;
};

// The values are the BIOS codes the options use: 1 enable, 0 remove, 3 disable. Any other byte is
// unknown to both the status line and the assignment.
constexpr BiosMode kBiosModes[] = {
    {1, "BIOS is enabled.\n", "INFO: BIOS is enabled.\n"},
    {0, "BIOS is removed.\n", "INFO: BIOS is removed.\n"},
    {3, "BIOS is disabled.\n", "INFO: BIOS is disabled.\n"},
};
constexpr const char* kBiosUnknown = "ERROR: BIOS setting cannot be determined.\n";

// A linear search: null for a value not in the table, such as 2.
const BiosMode* FindBiosMode(int value)
{
    for (const BiosMode& mode : kBiosModes)
        if (mode.value == value)
            return &mode;
    return nullptr;
}

// Firmware at or below kDiskStartVersion always reads as off, whatever the page byte holds; newer
// firmware reads as on only while the off bit is clear.
bool DiskStartOn(const CController& controller)
{
    return controller.FirmwareVersion() > kDiskStartVersion &&
           (controller.configPageA[PAGE_A_OPTIONS2] & kDiskStartOffBit) == 0;
}

// The cache or delayed-write change through the cache mode write.
int WriteCacheMode(CController& controller, int cache, int delayedWrite, int on, const char* what)
{
    // Any result but 1 is a failure: the controller's error code is printed, no INFO line follows,
    // and the result is -1. `on` only chooses the INFO wording.
    if (controller.SetCacheMode(cache, delayedWrite) != 1) {
        PrintErrorCode(controller.error);
        return -1;
    }
    Emit("%s%s", on ? "INFO: Enabled " : "INFO: Disabled ", what);
    return 0;
}

// The boot options byte keeps only the bits in 0x4F and sets or clears the CD boot bit. For
// example, page byte 0xC3 gives 0x43 with on = 0 and 0xC3 with on = 1. Bits 0x30 are always
// cleared.
int AssignCdBoot(CController& controller, int on)
{
    const uint8_t* page = controller.configPageA;
    SettingsRecord record;
    record.bytes[SETREC_BOOT_COUNT] = controller.FirmwareVersion() < kTwoBootOptionsVersion ? 1 : 2;
    record.bytes[SETREC_BOOT_OPTIONS] =
        static_cast<uint8_t>((page[PAGE_A_BOOT_OPTIONS] & kBootOptionsKept) | (on ? kCdBootBit : 0));
    // The byte after the boot options is copied unchanged from page A.
    record.bytes[SETREC_BOOT_OPTIONS + 1] = page[PAGE_A_BOOT_OPTIONS + 1];
    if (controller.SetBootOptions(record) != 1) {
        PrintErrorCode(controller.error);
        return -1;
    }
    // The changed flag is set only after the write succeeded.
    controller.AddFlags(kChangedFlag);
    Emit("%s", on ? "INFO: Enabled CD boot. \n" : "INFO: Disabled CD boot \n");
    return 0;
}

// The settings record as the controller's page A holds it now.
SettingsRecord SettingsFromPage(CController& controller)
{
    // GetSettings fills the record first; its result is not checked. The page A bytes below then
    // overwrite the BIOS, memory test and channel fields, so those follow the page.
    SettingsRecord record;
    controller.GetSettings(record);
    const uint8_t* page = controller.configPageA;
    uint8_t* r = record.bytes;
    r[SETREC_BIOS_MODE] = page[PAGE_A_BIOS_MODE];
    r[SETREC_BIOS_WARNING] = page[PAGE_A_BIOS_WARNING];
    // The BIOS drives byte is taken from the page only when the 32-bit value at page offset 4 is
    // above kSevenDrivesPageVersion; otherwise it is written as 0.
    r[SETREC_BIOS_DRIVES] = wire::get32(page, 4) > kSevenDrivesPageVersion ? page[PAGE_A_BIOS_DRIVES] : 0;
    r[SETREC_MEMORY_TEST] = page[PAGE_A_MEMORY_TEST];
    // At most PAGE_A_SETTINGS_CHANNELS channels are copied; entries past them keep what
    // GetSettings wrote.
    const int channels = std::min(controller.info.channelCount, PAGE_A_SETTINGS_CHANNELS);
    for (int c = 0; c < channels; ++c) {
        uint8_t* e = r + SETREC_CHANNEL + SETREC_CHANNEL_SIZE * static_cast<size_t>(c);
        const uint8_t bits = page[PAGE_A_CHANNEL + c];
        // A zero settable byte marks termination as not settable. Otherwise the termination bit
        // gives 1 or 0, and the settable word below is then 1.
        const int32_t termination = page[PAGE_A_TERM_SETTABLE + c] == 0 ? SETREC_TERM_NOT_SETTABLE
                                    : (bits & PAGE_A_TERMINATION) != 0  ? 1
                                                                        : 0;
        e[SETREC_CH_ID] = bits & PAGE_A_ID_MASK;
        wire::put32(e, SETREC_CH_TERMINATION, static_cast<uint32_t>(termination));
        wire::put32(e, SETREC_CH_TERM_SETTABLE, termination != SETREC_TERM_NOT_SETTABLE ? 1 : 0);
        wire::put32(e, SETREC_CH_DOMAIN_VALIDATION, (bits & PAGE_A_DOMAIN_VALIDATION) != 0 ? 1 : 0);
    }
    r[SETREC_OPTION_COUNT2] = kSecondOptionsWritten;
    return record;
}

// Disk start and BIOS in one settings write. The INFO lines that tell the
// changes come once the write has succeeded; a refused write prints its
// error alone.
int AssignPageSettings(CController& controller, int hdStart, int bios)
{
    // Starting from page A means settings not asked for are written back with their current
    // values.
    SettingsRecord record = SettingsFromPage(controller);
    const char* diskStartLine = nullptr;
    if (hdStart != -1) {
        uint8_t& options = record.bytes[SETREC_OPTIONS2];
        // Only 1 enables; any other value than -1 (0, or say 2) sets the off bit.
        if (hdStart == 1) {
            options &= static_cast<uint8_t>(~kDiskStartOffBit);
            diskStartLine = "INFO: Enabled Immediate Harddisk startup \n";
        } else {
            options |= kDiskStartOffBit;
            diskStartLine = "INFO: Disabled Immediate Harddisk startup \n";
        }
    }
    const BiosMode* mode = nullptr;
    if (bios != -1) {
        // An unknown BIOS value stops before the write, so a disk start change asked with it is
        // not made either.
        mode = FindBiosMode(bios);
        if (mode == nullptr) {
            Emit("%s", kBiosUnknown);
            return -1;
        }
        record.bytes[SETREC_BIOS_MODE] = static_cast<uint8_t>(mode->value);
    }
    // Both changes go in this one write: it either makes both or neither.
    if (controller.SetSettings(record) != 1) {
        PrintErrorCode(controller.error);
        return -1;
    }
    if (diskStartLine != nullptr)
        Emit("%s", diskStartLine);
    if (mode != nullptr) {
        // Only a BIOS change sets the changed flag; a disk start change alone does not.
        controller.AddFlags(kChangedFlag);
        Emit("%s", mode->assigned);
    }
    return 0;
}

}  // namespace

// Prints one line per asked setting on standard output and always returns 0. The status lines come
// from page A as last read and from the cache switches.
int ShowSettings(const CController& controller, const SettingsShown& shown)
{
    const uint8_t* page = controller.configPageA;
    if (shown.cache)
        PrintSwitch(kCacheLines, controller.CacheSwitch());
    if (shown.delayedWrite)
        PrintSwitch(kDelayedWriteLines, controller.DelayedWriteSwitch());
    if (shown.cdBoot)
        std::printf("%s", (page[PAGE_A_BOOT_OPTIONS] & kCdBootBit) != 0 ? "CD Boot setting is ON \n"
                                                                         : "CD Boot setting is OFF\n");
    if (shown.hdStart)
        std::printf("%s", DiskStartOn(controller) ? "Immediate HardDisk start setting is ON \n"
                                                  : "Immediate HardDisk start setting is OFF\n");
    if (shown.bios) {
        const BiosMode* mode = FindBiosMode(page[PAGE_A_BIOS_MODE]);
        std::printf("%s", mode != nullptr ? mode->shown : kBiosUnknown);
    }
    return 0;
}

int SetCache(CController& controller, int on)
{
    // The current delayed write switch is passed, so only the cache changes.
    return WriteCacheMode(controller, on, controller.DelayedWriteSwitch(), on, " controller cache \n");
}

int SetDelayedWrite(CController& controller, int on)
{
    // The warning does not stop the write: delayed write is still switched on.
    if (on && controller.CacheSwitch() == 0)
        Emit("WARNING: Controller Cache is disabled. Enabling Delayed write has no effect \n");
    // The current cache switch is passed, so only delayed write changes.
    return WriteCacheMode(controller, controller.CacheSwitch(), on, on, " controller delayed write \n");
}

// -1 means not asked. The steps run in this order and stop at the first failure, with -1; changes
// written before it are kept.
int AssignSettings(CController& controller, int cache, int delayedWrite, int cdBoot, int hdStart, int bios)
{
    if (cache != -1 && SetCache(controller, cache) != 0)
        return -1;
    if (delayedWrite != -1 && SetDelayedWrite(controller, delayedWrite) != 0)
        return -1;
    if (cdBoot != -1 && AssignCdBoot(controller, cdBoot) != 0)
        return -1;
    // With neither disk start nor BIOS asked, the settings record is not written at all.
    if (hdStart == -1 && bios == -1)
        return 0;
    return AssignPageSettings(controller, hdStart, bios);
}
