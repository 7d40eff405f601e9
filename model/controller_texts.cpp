/*
 * Turns fields of the controller information into display texts: firmware version, PCI position
 * and driver version, each through snprintf into a caller buffer that a size of 0 leaves
 * untouched. Record text fields are copied up to their first NUL with control bytes masked. The
 * RAID feature text is built by running a fixed table of tests over the information in table
 * order.
 */
#include "controller_texts.h"

#include "controller_info.h"
#include "visible_text.h"

#include <cstdio>
#include <cstring>

namespace {

// The same two feature bits that mark RAID 4 and RAID 5 in kFeatureMarks.
constexpr uint8_t kRaidLetterBits = 0x30;

// A RAID level the features text names, and whether the controller offers it.
struct FeatureMark {
    const char* text;
    bool (*offered)(const ControllerInfo& info);
};

// The table's order is the order of the text; "0 " is offered by either the RAID 0 value or
// feature bit 0x01.
constexpr FeatureMark kFeatureMarks[] = {
    {"C ", [](const ControllerInfo& i) { return i.chainingValue != 0; }},
    {"0 ", [](const ControllerInfo& i) { return i.raid0Value != 0 || (i.featureByte & 0x01) != 0; }},
    {"1 ", [](const ControllerInfo& i) { return i.raid1Value != 0; }},
    {"4 ", [](const ControllerInfo& i) { return (i.featureByte & 0x10) != 0; }},
    {"5 ", [](const ControllerInfo& i) { return (i.featureByte & 0x20) != 0; }},
    {"10 ", [](const ControllerInfo& i) { return (i.featureByte & 0x02) != 0; }},
};

}  // namespace

void FormatFirmwareText(char* out, size_t size, uint32_t versionWord, char letter, uint32_t revision)
{
    if (size == 0)
        return;
    // For example, version word 0x02100305, letter 'R' and revision 0x1A give "2.16.05-R01A"; bits
    // 8-15 of the word are not shown.
    std::snprintf(out, size, "%lu.%02lu.%02lu-%c%03lX", static_cast<unsigned long>(versionWord >> 24),
                  static_cast<unsigned long>((versionWord >> 16) & 0xFF),
                  static_cast<unsigned long>(versionWord & 0xFF), letter, static_cast<unsigned long>(revision));
}

char FirmwareLetter(uint8_t featureByte)
{
    return (featureByte & kRaidLetterBits) != 0 ? 'R' : 'N';
}

void FormatPciText(char* out, size_t size, uint16_t pciLocation)
{
    if (size == 0)
        return;
    // For example, 0x0318 gives bus 3 and device (0x18 >> 3) & 0x1F = 3, so "[PCI 3/3]"; bits 0-2
    // are not shown.
    std::snprintf(out, size, "[PCI %d/%d]", pciLocation >> 8, (pciLocation >> 3) & 0x1F);
}

void FormatDriverText(char* out, size_t size, uint16_t driverVersion)
{
    if (size == 0)
        return;
    // For example, 0x0105 gives "1.05".
    std::snprintf(out, size, "%d.%02d", driverVersion >> 8, driverVersion & 0xFF);
}

void CopyRecordText(char* out, size_t size, const uint8_t* src, size_t srcSize)
{
    if (size == 0)
        return;
    size_t n = 0;
    // Stops at the first NUL, at the end of the field or at size - 1. For example, a 16-byte field
    // without a NUL and size 8 gives 7 bytes plus the terminator.
    while (n < srcSize && n + 1 < size && src[n] != 0)
        ++n;
    std::memcpy(out, src, n);
    out[n] = '\0';
    // Masks only the n copied bytes, not the terminator.
    MaskControlBytes(out, n);
}

std::string RaidFeaturesText(const ControllerInfo& info)
{
    // Empty when nothing is offered; each mark carries its own trailing space, so a non-empty text
    // ends in one.
    std::string text;
    for (const FeatureMark& mark : kFeatureMarks)
        if (mark.offered(info))
            text += mark.text;
    return text;
}
