// The controller's own enclosure configurations for non-intelligent
// enclosures: the list, vendor and name, and the slot editor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "controller.h"
#include "dialog_list.h"
#include "disk_lines.h"
#include "enclosure_config_layout.h"
#include "enclosure_screens.h"
#include "error_message.h"
#include "input_box.h"
#include "key_codes.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "phys_drive_records.h"
#include "visible_text.h"

namespace {

// Width of the vendor and name fields in a configuration record. EditEnclosureName clears all 12
// bytes before copying in at most textChars bytes, so the last byte stays zero.
constexpr size_t recTextSize = 12;  // vendor and name fields of a configuration record
// At most 11 characters are shown or edited. That leaves the 12th byte of each record field, and
// of the edit buffers, zero.
constexpr int textChars = 11;

// The format's three text columns take the vendor, the name and the "Configured"/"Not Configured"
// status that SelectEnclosure passes to SetLine.
ListDef enclosureList = {3, 8, 0, 1, 63, -1, " Select Enclosure ", " ENTER: Select, F4: Edit Vendor/Name ",
                         "No.  Vendor        Name          Status", {"%2d   %-12s  %-12s  %-14s", nullptr}};
// One line per slot: the slot number, then either the disk's line text or M1032 for an empty slot.
ListDef configSlotList = {1, 5, 0, 1, 75, -1, " Enclosure Slots ", " ENTER: Add/Remove Disk ",
                    " Slot  Chn    ID LUN  Vendor  Product          Attr. Cap(MB) Drive", {"   %d   %s", nullptr}};
InputDef vendorInput = {20, 12, 0, "Enclosure Vendor: ", textChars};
InputDef enclosureNameInput = {20, 15, 0, "Enclosure Name:   ", textChars};

// Either key ends the list run and is reported through `key`; SelectEnclosure treats any nonzero
// key as the name edit. The -1 ends the array.
const int nameKeys[] = {tui::keyF(2), tui::keyF(4), -1};

// A fixed 40 bytes plus one kConfigEntry per slot, so a configuration with zero slots still takes
// 40 bytes.
size_t RecordSize(uint32_t slots)
{
    return slots * kConfigEntry + 40;
}

// A record's text field as a string of at most 11 characters, control bytes as the placeholder.
std::string Text(const std::vector<uint8_t>& record, size_t at)
{
    return VisibleText(reinterpret_cast<const char*>(record.data() + at), textChars);
}

// The slot count of configuration i and, when it has slots, its record;
// false after a failure (shown).
bool ReadConfig(CController& controller, int i, uint32_t& slots, std::vector<uint8_t>& record)
{
    // The request carries the configuration id (kConfigIdBase + i) at offset 0, and the controller
    // returns the slot count at offset 4.
    uint8_t size[8] = {};
    wire::put32(size, 0, kConfigIdBase + static_cast<uint32_t>(i));
    if (!controller.GetEnclosureInfo(size)) {
        ShowErrorCode(controller.error);
        return false;
    }
    slots = wire::get32(size, 4);
    // The zeroed record gets the id and slot count before the read, because the read takes them
    // from the buffer. With zero slots only this head is kept and nothing is read.
    record.assign(RecordSize(slots), 0);
    wire::put32(record.data(), 0, kConfigIdBase + static_cast<uint32_t>(i));
    wire::put32(record.data(), kConfigSlotCount, slots);
    if (slots == 0)
        return true;
    if (!controller.ReadEnclosureConfig(record.data(), record.size())) {
        ShowErrorCode(controller.error);
        return false;
    }
    return true;
}

bool Initialised(const CPhysDrive& d)
{
    return d.DeviceType() == 0 && d.GetInfo()[DEVINFO_INITIALISED] != 0;
}

}  // namespace

// A disk is offered only if it is initialised, not on an FC channel, not tied to an enclosure or
// configuration, and not in any slot of `slots`. That last test also covers disks placed during
// this edit that are not yet written.
int SelectEnclosureDisk(CController& controller, const EnclosureSlot* slots, int, int slotMax)
{
    std::vector<int> candidates;
    for (int d = 0; d < controller.physDrives.count; ++d) {
        const CPhysDrive& disk = controller.physDrives[d];
        if (!Initialised(disk) || controller.channels[disk.channel].kind == CHANNEL_KIND_FC ||
            disk.enclosureIndex >= 0 || disk.enclosureConfigId >= 0)
            continue;
        const bool held = std::any_of(slots, slots + slotMax, [d](const EnclosureSlot& s) {
            return s.occupied && s.drive == d;
        });
        if (!held)
            candidates.push_back(d);
    }
    return ChooseSlotDisk(controller, candidates);
}

int EditEnclosureName(CController& controller, int index, std::vector<uint8_t>& record, uint32_t slots)
{
    // Zero-filled copies of the current texts. Text gives at most 11 characters, so each buffer
    // stays zero-terminated for the input boxes.
    char vendor[recTextSize] = {};
    char name[recTextSize] = {};
    std::memcpy(vendor, Text(record, kConfigVendor).c_str(), Text(record, kConfigVendor).size());
    std::memcpy(name, Text(record, kConfigName).c_str(), Text(record, kConfigName).size());
    {
        // Each box lives in its own scope, so the vendor box is closed before the name box opens.
        CInputBox box(&vendorInput);
        if (!box.Open(nullptr, nullptr)) {
            ShowMessage(MessageText("M4000"), 1, 1);
            return 0;
        }
        box.Edit(vendor);
        // Any key other than ENTER cancels both edits and writes nothing.
        if (box.LastKey() != tui::keyEnter)
            return 0;
    }
    {
        CInputBox box(&enclosureNameInput);
        if (!box.Open(nullptr, nullptr)) {
            ShowMessage(MessageText("M4000"), 1, 1);
            return 0;
        }
        box.Edit(name);
        if (box.LastKey() != tui::keyEnter)
            return 0;
    }
    // The old fields are cleared first, so a shorter new text leaves none of the old bytes behind.
    std::memset(record.data() + kConfigVendor, 0, recTextSize);
    std::memset(record.data() + kConfigName, 0, recTextSize);
    std::memcpy(record.data() + kConfigVendor, vendor, strnlen(vendor, textChars));
    std::memcpy(record.data() + kConfigName, name, strnlen(name, textChars));
    wire::put32(record.data(), 0, kConfigIdBase + static_cast<uint32_t>(index));
    wire::put32(record.data(), kConfigSlotCount, slots);
    // The whole record goes back, with its slot entries unchanged from the read.
    if (!controller.WriteEnclosureConfig(record.data(), RecordSize(slots))) {
        ShowErrorCode(controller.error);
        return 0;
    }
    return 1;
}

int ConfigureEnclosureSlots(CController& controller, int index, std::vector<uint8_t>& record, uint32_t count,
                            int slotMax)
{
    // One entry per slot the controller allows; a negative slotMax gives an empty table.
    std::vector<EnclosureSlot> slots(static_cast<size_t>(std::max(slotMax, 0)));
    for (uint32_t k = 0; k < count; ++k) {
        // Entry k holds the channel at byte 5, the target id at byte 6 and the slot at byte 7, as
        // written below. Entries whose slot lies outside the table are dropped. A disk not found
        // at LUN 0 leaves its slot empty with drive -1.
        const uint8_t* s = record.data() + kConfigHead + kConfigEntry * k;
        if (s[7] >= slotMax)
            continue;
        const int d = controller.FindPhysDrive(s[5], s[6], 0);
        slots[s[7]].occupied = d >= 0 ? 1 : 0;
        slots[s[7]].drive = d;
    }
    bool changed = false;
    int current = 0;
    // The list is rebuilt each round so it shows the edits so far. It is closed before the disk
    // selection opens.
    for (;;) {
        int chosen;
        {
            CListBox list(&configSlotList, slotMax, 1);
            if (!list.IsOk()) {
                ShowMessage(MessageText("M4000"), 1, 1);
                return 1;
            }
            for (int k = 0; k < slotMax; ++k) {
                const EnclosureSlot& s = slots[static_cast<size_t>(k)];
                list.SetLine(k, k, s.occupied && s.drive >= 0 ? DiskLineText(controller, controller.physDrives[s.drive])
                                                              : MessageText("M1032"));
            }
            if (!list.Open()) {
                ShowMessage(MessageText("M4000"), 1, 1);
                return 1;
            }
            chosen = list.Run(current);
        }
        if (chosen < 0 || chosen >= slotMax)
            break;
        current = chosen;
        EnclosureSlot& s = slots[static_cast<size_t>(chosen)];
        // ENTER on an empty slot places a chosen disk; on an occupied slot it removes the disk
        // without asking. The drive links change at once, but the record is only written after the
        // edit ends.
        if (!s.occupied) {
            const int d = SelectEnclosureDisk(controller, slots.data(), chosen, slotMax);
            if (d < 0)
                continue;
            controller.physDrives[d].SetEnclosureConfigLink(static_cast<int>(kConfigIdBase) + index, chosen);
            s.occupied = 1;
            s.drive = d;
        } else {
            if (s.drive >= 0)
                controller.physDrives[s.drive].SetEnclosureConfigLink(-1, -1);
            s.occupied = 0;
            s.drive = -1;
        }
        changed = true;
    }
    // Nothing is written when no slot changed or M3013 is not answered Yes.
    if (!changed || !AskYesNo(MessageText("M3013"), 0))
        return 1;
    // The reset works on a copy, so `record` stays as read for the restore below.
    std::vector<uint8_t> asRead = record;
    if (!controller.ResetEnclosureConfig(asRead.data(), RecordSize(count))) {
        ShowErrorCode(controller.error);
        return 1;
    }
    uint32_t occupied = 0;
    for (const EnclosureSlot& s : slots)
        occupied += s.occupied ? 1 : 0;
    // The head, with vendor and name, is taken from the read record. The new record is sized for
    // the occupied slots only, for example 2 entries when disks sit in slots 1 and 3 of 4.
    std::vector<uint8_t> written(record.begin(), record.begin() + kConfigHead);
    written.resize(RecordSize(occupied), 0);
    wire::put32(written.data(), 0, kConfigIdBase + static_cast<uint32_t>(index));
    wire::put32(written.data(), kConfigSlotCount, occupied);
    size_t at = kConfigHead;
    for (int k = 0; k < slotMax; ++k) {
        const EnclosureSlot& s = slots[static_cast<size_t>(k)];
        if (!s.occupied)
            continue;
        const CPhysDrive& disk = controller.physDrives[s.drive];
        // Entries are written in slot order. Slot 1 then slot 3 give two consecutive entries whose
        // byte 7 is 1 and 3.
        wire::put32(written.data(), at, static_cast<uint32_t>(index));
        written[at + 4] = 3;
        written[at + 5] = static_cast<uint8_t>(disk.channel);
        written[at + 6] = static_cast<uint8_t>(disk.targetId);
        written[at + 7] = static_cast<uint8_t>(k);
        at += kConfigEntry;
    }
    if (!controller.WriteEnclosureConfig(written.data(), written.size())) {
        // The reset released the old slots: put the record as read back so
        // that the configuration is not lost, then show the failure.
        const uint32_t error = controller.error;
        asRead = record;
        controller.WriteEnclosureConfig(asRead.data(), RecordSize(count));
        ShowErrorCode(error);
    }
    // 1 is returned even after a failed reset or write, so SelectEnclosure rescans in every case.
    return 1;
}

int SelectEnclosure(CController& controller)
{
    const int configs = static_cast<int>(controller.enclosureConfigCount);
    // Either value at zero or below ends at once with 1, without a list.
    const int slotMax = static_cast<int>(controller.enclosureRecordWord);
    if (configs <= 0 || slotMax <= 0)
        return 1;
    int result = 0;
    int current = 0;
    // The list is rebuilt after each action so the statuses and texts are current.
    for (;;) {
        int chosen;
        int key = 0;
        {
            CListBox list(&enclosureList, configs, 1);
            if (!list.IsOk()) {
                ShowMessage(MessageText("M4000"), 1, 1);
                return 0;
            }
            for (int i = 0; i < configs; ++i) {
                uint32_t slots = 0;
                std::vector<uint8_t> record;
                // A failed read, already shown, ends the whole screen with 0.
                if (!ReadConfig(controller, i, slots, record))
                    return 0;
                if (slots == 0)
                    list.SetLine(i, i, "", "", "Not Configured");
                else
                    list.SetLine(i, i, Text(record, kConfigVendor), Text(record, kConfigName), "Configured");
            }
            if (!list.Open()) {
                ShowMessage(MessageText("M4000"), 1, 1);
                return 0;
            }
            // F2 or F4 give the current line with the key.
            chosen = list.Run(current, nameKeys, &key);
        }
        // ESC returns the last slot editor result, which is 0 when none ran.
        if (chosen < 0 || chosen >= configs)
            return result;
        current = chosen;
        uint32_t slots = 0;
        std::vector<uint8_t> record;
        // The chosen configuration is read again, so the edit starts from the controller's current
        // record.
        if (!ReadConfig(controller, chosen, slots, record))
            return 0;
        if (key != 0) {
            // Only a configured enclosure (one with slots) can be named; otherwise M5047 is shown.
            if (slots == 0)
                ShowMessage(MessageText("M5047"), 0, 1);
            else
                EditEnclosureName(controller, chosen, record, slots);
            continue;
        }
        result = ConfigureEnclosureSlots(controller, chosen, record, slots, slotMax);
        // ConfigureEnclosureSlots returns 1 on every path shown, so the devices are rescanned
        // after each slot edit.
        if (result == 1)
            controller.ScanDevices();
    }
}
