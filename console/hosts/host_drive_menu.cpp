// The " Host Drive " menu: its rules, its checks, and the actions but
// removal and creation (name, swap, hot fix drives, merge, master boot code,
// cluster type, transaction tracking, write-back cache, write protection).
#include "host_drives.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "array_drives.h"
#include "array_records.h"
#include "byte_order.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_menu.h"
#include "disk_lines.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "host_drive_carrier.h"
#include "input_box.h"
#include "key_codes.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drives.h"
#include "str_printf.h"
#include "visible_text.h"

namespace {

// This is the index of the configPageA word that SetMenuRules reads with wire::get32 and compares
// against clusterPageFloor.
constexpr size_t pageAWord = 4;
constexpr uint32_t clusterPageFloor = 0x5FFFF;
// These are bits of a host drive's entry attributes. A set bit means write-back cache off, write
// protected, or transaction tracking off; a clear bit means the feature is on.
constexpr int writeBackOffBit = 0x01;
constexpr int writeProtectBit = 0x02;
constexpr int trackingOffBit = 0x04;

// Run returns item ids, not positions, and DisableItem, HideItem and HostDriveMenu's switch all
// use those ids. The "%s" in the last items is filled by SetItemText before the menu opens.
MenuDef hostAdvancedMenu = {30, 10, 0, " Host Drive ", nullptr,
                        {{"&Change Drive Name", 0},
                         {"&Swap Host Drives", 1},
                         {"&Remove Host Drive", 2},
                         {"\xC4", -1},
                         {"Mer&ge Host Drives", 6},
                         {"\xC4", -1},
                         {"&Partition Drive", 7},
                         {"&Overwr. Master Boot Code", 8},
                         {"\xC4", -1},
                         {"Cl&uster Type (%s)", 10},
                         {"&Transaction Tracking (%s)", 11},
                         {"&Write Back Cache (%s)", 12},
                         {nullptr, 0}}};
// This menu has no items 6, 7, 11 or 12. ItemIndex therefore returns -1 for 11 and 12, and the
// rules for those ids find nothing here.
MenuDef hostExpressMenu = {30, 10, 0, " Host Drive ", nullptr,
                       {{"&Change Drive Name", 0},
                        {"&Swap Host Drives", 1},
                        {"&Remove Host Drive", 2},
                        {"\xC4", -1},
                        {"&Add Hot Fix Drive", 3},
                        {"Re&move Hot Fix Drive", 4},
                        {"\xC4", -1},
                        {"&Overwr. Master Boot Code", 8},
                        {"\xC4", -1},
                        {"Cl&uster Type (%s)", 10},
                        {nullptr, 0}}};
MenuDef hostOnOffMenu = {30, 10, 0, nullptr, nullptr, {{"Off", 0}, {"On", 1}, {nullptr, 0}}};
// The ids equal the cluster type values, so the choice RunChoiceMenu returns is used as the new
// type directly, even though the display order differs.
MenuDef hostClusterMenu = {20, 10, 0, nullptr, nullptr,
                       {{"&Not configured", 0}, {"&Private local", 2}, {"&Cluster", 1}, {nullptr, 0}}};
// The name field takes up to 7 characters; ChangeName's 8-byte buffer leaves room for the
// terminator.
InputDef nameInput = {20, 12, 0, "Name: ", 7};
// The %d is filled with the highest drive number SwapHostDrives allows.
InputDef numberInput = {30, 11, 0, "New Drive No. (0..%d): ", 3};

// F9 toggles write protection from this menu, without an item for it.
const int hostMenuKeys[] = {tui::keyF(9), -1};

// The index of an item id in a menu record, -1 for none.
int ItemIndex(const MenuDef& def, int id)
{
    for (int i = 0; def.items[i].text != nullptr; ++i)
        if (def.items[i].id == id)
            return i;
    return -1;
}

// Type 2 is split by owner: owner 0 reads as local, any other owner as remote. Unknown types show
// "---".
const char* ClusterTypeName(const CHostDrive& drive)
{
    switch (drive.cluster.type) {
    case 0:
        return "Not configured";
    case 1:
        return "Cluster";
    case 2:
        return drive.cluster.owner == 0 ? "Priv./local" : "Priv./remote";
    default:
        return "---";
    }
}

// Shows the error of a failed call.
void ShowFailure(uint32_t code)
{
    ShowErrorCode(code);
}

// The host drive `number` again after a re-read, or null.
CHostDrive* Again(CController& controller, int number)
{
    // The pointer points into the current lists and stays good only until the next read of the
    // configuration.
    const int h = controller.FindHostDrive(number);
    return h < 0 ? nullptr : &controller.hostDrives[h];
}

// Runs a change of the host drive `listed` shows under a wait box and
// under the configuration access of host drive `access` (-1 the whole
// configuration), on the host drive that a read made under that access
// finds still as listed (another program's change is said, nothing is
// sent); then, when it succeeded, re-reads the configuration. A refused
// access and either failure are shown; 1 when the change succeeded. The
// lists are new afterwards: the caller's drive object is gone with the old
// ones.
template <class Change>
int ChangeHostDrive(CController& controller, const ListedDrive& listed, int access, Change change)
{
    // The wait box is released before any message is shown, so no message appears underneath it.
    ClosingScope wait = WaitBoxScope();
    int ok = 0;
    uint32_t error = 0;
    {
        // The access is held only for the check and the change, and is given back at the end of
        // this block, before the re-read.
        ClosingScope own = ControllerAccess(controller, access);
        if (!own) {
            wait.release();
            ShowRefusal(controller.error, "M5042");
            return 0;
        }
        const int number = listed.number;
        if (!StillAsListed(controller, listed, [number](CController& c) { return ListedHostNumbered(c, number); },
                           own))
            return 0;
        // The change works on a copy of the freshly read entry, and the error is taken from that
        // same copy.
        CHostDrive drive = *Again(controller, number);
        ok = change(drive);
        error = drive.error;
    }
    if (!ok) {
        wait.release();
        ShowFailure(error);
        return 0;
    }
    // If the re-read fails after a successful change, the failure is shown, but the call still
    // returns success.
    const int read = controller.ReadConfiguration();
    wait.release();
    if (read != 1)
        ShowFailure(controller.error);
    return 1;
}

// Sets attribute bits of the host drive under its own access; re-reads.
int SetAttributeBits(CController& controller, const CHostDrive& drive, int mask, int values)
{
    // mask picks the bits to write and values gives their new state. For example, mask
    // trackingOffBit with values trackingOffBit turns tracking off; with values 0 it turns
    // tracking on.
    return ChangeHostDrive(controller, ListedHost(controller, drive), drive.hostDriveNumber,
                           [mask, values](CHostDrive& d) { return d.SetAttributes(mask, values, 0); });
}

// Disables and hides the items by the rules, in their order.
void SetMenuRules(CController& controller, CTagMenu& menu, const CHostDrive& drive, const CarrierRef& carrier)
{
    // Each rule only adds to what earlier rules disabled or hid; nothing here enables an item
    // again.
    const int level = controller.FirmwareLevel();
    const int type = drive.cluster.type;
    const bool trackingOn = (drive.entry.attributes & trackingOffBit) == 0;
    // Merging needs the carrier to hold at least two host drives.
    if (drive.hostDriveCount < 2)
        menu.DisableItem(6);
    if (level >= 30) {
        // A type 1 drive cannot merge. With tracking on, the cache item is also disabled, since
        // switching tracking on in TransactionTracking switches the cache off.
        if (type == 1) {
            menu.DisableItem(6);
            if (trackingOn)
                menu.DisableItem(12);
        } else {
            // Drives not of type 1 have no tracking or cache items, and a type 2 drive with a
            // nonzero owner cannot be removed.
            menu.HideItem(11);
            menu.HideItem(12);
            if (type == 2 && drive.cluster.owner != 0)
                menu.DisableItem(2);
        }
    }
    // Hot fix items need an array or mirror carrier. An array carrier is also ruled out when its
    // type byte is 0, or, for any type but 4, when it is write protected, when byte 317 is set,
    // or, from level 30 on, when it is offline.
    bool noHotFix = carrier.array == nullptr && carrier.mirror == nullptr;
    if (carrier.array != nullptr) {
        const uint8_t* info = carrier.array->info;
        const uint8_t raid = info[ARREC_TYPE];
        if (raid == 0 ||
            (raid != 4 && (info[ARREC_WRITE_PROTECTED] != 0 || info[317] != 0 ||
                           (level >= 30 && info[ARREC_OFFLINE] != 0))))
            noHotFix = true;
    }
    if (noHotFix) {
        menu.DisableItem(3);
        menu.DisableItem(4);
    }
    if (level < 19)
        menu.DisableItem(6);
    // Partition Drive is always disabled, and HostDriveMenu's switch has no case for its id 7.
    menu.DisableItem(7);
    // The cluster items apply only when clustering is enabled and page A's word is above
    // clusterPageFloor. Otherwise the cluster type item is disabled and the other two are hidden.
    if (controller.IsClusterEnabled() && wire::get32(controller.configPageA, pageAWord) > clusterPageFloor) {
        if (type == 1)
            menu.DisableItem(6);
        // This compares the whole carrier word, so a word with any other bit besides
        // carrierMirrorBit does not match.
        if (level < 30 || drive.carrierWord == carrierMirrorBit) {
            menu.DisableItem(11);
            menu.DisableItem(12);
        }
    } else {
        menu.DisableItem(10);
        menu.HideItem(11);
        menu.HideItem(12);
    }
}

void ChangeName(CController& controller, CHostDrive& drive)
{
    // Zero-filled; the input allows 7 characters, which leaves the last byte as the terminator.
    char text[8] = {};
    // A declined or failed question leaves the name unchanged, and nothing is sent.
    if (!AskDriveName(nameInput, VisibleText(drive.entry.name, 7), text))
        return;
    // The lambda captures text by reference, which holds because it runs inside ChangeHostDrive
    // while text is still alive.
    ChangeHostDrive(controller, ListedHost(controller, drive), drive.hostDriveNumber,
                    [&text](CHostDrive& d) { return d.SetName(text); });
}

void AddHotFix(CController& controller, const CarrierRef& carrier)
{
    // An array carrier gets an array hot fix. Any other carrier with a logical drive, mirrors
    // included, gets a RAID-1 component on that logical drive.
    if (carrier.array != nullptr)
        AddArrayHotFix(controller, *carrier.array, 2);
    else if (carrier.logical != nullptr)
        AddRaid1Component(controller, *carrier.logical, 1);
}

void RemoveHotFix(CController& controller, const CarrierRef& carrier)
{
    // A plain logical carrier has no hot fix to remove, so nothing happens.
    if (carrier.array != nullptr)
        RemoveArrayHotFix(controller, *carrier.array);
    else if (carrier.mirror != nullptr)
        RemoveMirrorHotFix(controller, *carrier.mirror, 1);
}

void OverwriteMasterBootCode(CController& controller, CHostDrive& drive)
{
    // The question defaults to no, and declining changes nothing.
    if (!AskYesNo(MessageText("M3023"), 0))
        return;
    const int number = drive.hostDriveNumber;
    ShowWaitBox(MessageText("M2000"), 0);
    // A failed write is retried once on the drive as re-read, because the read replaces the lists
    // the old object belonged to. A second failure shows the retried drive's error.
    if (!drive.WriteMasterBootCode()) {
        controller.ReadConfiguration();
        CHostDrive* again = Again(controller, number);
        if (again != nullptr && !again->WriteMasterBootCode()) {
            CloseWaitBox();
            ShowFailure(again->error);
        }
    }
    CloseWaitBox();
    controller.AddFlags(2);
}

// The on/off menu from the current state; the choice or -1.
int AskOnOff(int on)
{
    // Opens with the current state selected. Returns 0 for Off, 1 for On and -1 on cancel, which
    // the callers treat as no change.
    return RunChoiceMenu(&hostOnOffMenu, 1, on ? 1 : 0);
}

void TransactionTracking(CController& controller, CHostDrive& drive)
{
    // Passing false checks sharing on every firmware level.
    if (AccessedByOthers(controller, drive, false)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return;
    }
    const int choice = AskOnOff((drive.entry.attributes & trackingOffBit) == 0);
    if (choice == 0) {
        // Turning tracking off on a mirror or array carrier shows a notice first, then proceeds.
        if (drive.carrierWord & (carrierMirrorBit | carrierArrayBit))
            ShowMessage(MessageText("M5065"), 1, 1);
        SetAttributeBits(controller, drive, trackingOffBit, trackingOffBit);
    } else if (choice == 1) {
        // Tracking on takes the write-back cache off: both writes under one access.
        ChangeHostDrive(controller, ListedHost(controller, drive), drive.hostDriveNumber, [](CHostDrive& d) {
            // The && stops at the first failure, so the cache is switched off only after tracking
            // has been switched on.
            return d.SetAttributes(trackingOffBit, 0, 0) && d.SetAttributes(writeBackOffBit, writeBackOffBit, 0);
        });
    }
}

void WriteBackCache(CController& controller, CHostDrive& drive)
{
    if (AccessedByOthers(controller, drive, false)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return;
    }
    // Turning write-back on asks for a confirmation that defaults to yes; turning it off asks
    // nothing.
    const int choice = AskOnOff((drive.entry.attributes & writeBackOffBit) == 0);
    if (choice == 0)
        SetAttributeBits(controller, drive, writeBackOffBit, writeBackOffBit);
    else if (choice == 1 && AskYesNo(MessageText("M3114"), 1))
        SetAttributeBits(controller, drive, writeBackOffBit, 0);
}

void WriteProtection(CController& controller, CHostDrive& drive)
{
    // The question asked depends on the current state, and a yes flips the bit.
    const bool protectedNow = (drive.entry.attributes & writeProtectBit) != 0;
    if (!AskYesNo(MessageText(protectedNow ? "M3068" : "M3067"), 0))
        return;
    SetAttributeBits(controller, drive, writeProtectBit, protectedNow ? 0 : writeProtectBit);
}

}  // namespace

int RunChoiceMenu(MenuDef* def, int useRecordPosition, int startId, const int* disabled)
{
    CTagMenu menu(def, useRecordPosition);
    if (!menu.IsOk() || !menu.Open()) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return -1;
    }
    // disabled may be null or a list of ids ended by a negative value. Any failure or cancel
    // returns -1; a -3 from either Run also shows a message.
    for (int i = 0; disabled != nullptr && disabled[i] >= 0; ++i)
        menu.DisableItem(disabled[i]);
    const int chosen = menu.Run(startId);
    if (chosen == -3)
        ShowMessage(MessageText("M4000"), 0, 1);
    return chosen < 0 ? -1 : chosen;
}

bool AccessedByOthers(const CController& controller, const CHostDrive& drive, bool fromLevel30)
{
    // With fromLevel30 set, the check applies only from firmware level 30 on; below that, a drive
    // is never reported as accessed by others.
    if (fromLevel30 && controller.FirmwareLevel() < 30)
        return false;
    return drive.cluster.shared != 0;
}

int SwapHostDrives(CController& controller, CHostDrive& drive)
{
    if (AccessedByOthers(controller, drive, true)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return 0;
    }
    if (!AskYesNo(MessageText("M3037"), 1))
        return 0;
    // Below level 25 drive numbers run up to 34, otherwise up to 254, and the prompt shows this
    // bound.
    const int highest = controller.FirmwareLevel() < 25 ? 34 : 254;
    char prompt[64];
    tui::strPrintf(prompt, numberInput.prompt, highest);
    int target = -1;
    // Asks again until a valid number is entered. Any key but Enter ends the swap with 0.
    while (target < 0) {
        CInputBox box(&numberInput);
        if (!box.Open(prompt, nullptr)) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        char text[8] = {};
        box.Edit(std::span<char>(text, 4));
        if (box.LastKey() != tui::keyEnter)
            return 0;
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The text must start with a digit, be consumed whole by strtol, and fall within
        // 0..highest. "12" gives 12, while "12a", "-1" and, at bound 254, "300" are asked again.
        if (text[0] >= '0' && text[0] <= '9' && end != nullptr && *end == '\0' && n >= 0 && n <= highest)
            target = static_cast<int>(n);
    }
    const int other = controller.FindHostDrive(target);
    // A target number held by a cluster type drive is refused, with a message naming that number.
    if (other >= 0 && controller.hostDrives[other].cluster.type == 1) {
        tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M5073"), target);
        ShowMessage(SharedText(), 1, 1);
        return 0;
    }
    // Access -1 takes the whole configuration, since a swap changes the entries of two drives.
    const int ok = ChangeHostDrive(controller, ListedHost(controller, drive), -1,
                                   [target](CHostDrive& d) { return d.SwapNumbers(target, 0); });
    controller.AddFlags(1);
    return ok;
}

int MergeHostDrives(CController& controller, CHostDrive& drive)
{
    if (AccessedByOthers(controller, drive, true)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return 0;
    }
    // Declining returns 1, just as a completed merge does.
    if (!AskYesNo(MessageText("M3111"), 1))
        return 1;
    // A merge changes the neighbours' entries too: the whole configuration.
    if (ChangeHostDrive(controller, ListedHost(controller, drive), -1, [](CHostDrive& d) { return d.Merge(0); }))
        controller.AddFlags(1);
    return 1;
}

int SetHostDriveClusterType(CController& controller, CHostDrive& drive)
{
    int enabled = 0;
    // enabled receives the flag the query reports. If the query itself fails, its error is shown
    // and the call ends.
    if (!drive.IsClusterEnabled(&enabled)) {
        ShowFailure(drive.error);
        return 0;
    }
    if (AccessedByOthers(controller, drive, true)) {
        ShowMessage(MessageText("M5066"), 1, 1);
        return 0;
    }
    const CarrierRef carrier = FindCarrier(controller, drive);
    // An array whose flags byte has bit 0x20 set cannot have its cluster type changed.
    if (carrier.array != nullptr && (carrier.array->info[ARREC_FLAGS] & 0x20) != 0) {
        ShowMessage(MessageText("M5072"), 0, 1);
        return 0;
    }
    // These are the ids to disable, ended by -1. At most two are added, so the third slot always
    // stays the terminator.
    int disabled[3] = {-1, -1, -1};
    int n = 0;
    // With clustering enabled, "Not configured" (id 0) is disabled. Without it, a notice is shown
    // and "Cluster" (id 1) is disabled.
    if (enabled) {
        disabled[n++] = 0;
    } else {
        ShowMessage(MessageText("M4036"), 0, 1);
        disabled[n++] = 1;
    }
    if (enabled && controller.FirmwareLevel() >= 30) {
        // From level 30 on, Cluster is also disabled in four cases: the carrier word equals
        // carrierMirrorBit, SharesCarrier is true, the array is of type 4 or has mirrored
        // components, or a plain logical carrier is not a disk.
        const bool noCluster =
            drive.carrierWord == carrierMirrorBit || drive.SharesCarrier() ||
            (carrier.array != nullptr &&
             (carrier.array->info[ARREC_TYPE] == 4 || carrier.array->HasMirroredComponents())) ||
            (carrier.array == nullptr && carrier.mirror == nullptr && carrier.logical != nullptr &&
             (carrier.logical->kind & 3) != LDKIND_DISK);
        if (noCluster)
            disabled[n++] = 1;
    }
    const int type = RunChoiceMenu(&hostClusterMenu, 0, drive.cluster.type, disabled);
    // Cancelling returns 1 with nothing changed.
    if (type < 0)
        return 1;
    // A cluster drive's question comes first: both writes then go under one
    // access, which no question holds.
    const int tracking = type == 1 ? AskYesNo(MessageText("M3113"), 0) : 0;
    ChangeHostDrive(controller, ListedHost(controller, drive), drive.hostDriveNumber, [type, tracking](CHostDrive& d) {
        if (!d.SetClusterType(type, 0))
            return 0;
        if (type != 1)
            return 1;
        // For type 1 with tracking chosen, the cache is switched off first and tracking on after;
        // without tracking chosen, only tracking is switched off. Any failed write makes the whole
        // change 0.
        return (!tracking || d.SetAttributes(writeBackOffBit, writeBackOffBit, 0)) &&
                       d.SetAttributes(trackingOffBit, tracking ? 0 : trackingOffBit, 0)
                   ? 1
                   : 0;
    });
    return 1;
}

int HostDriveMenu(CController& controller, CHostDrive& drive)
{
    // A type 2 drive with a nonzero owner only shows a notice naming the owner, and the menu still
    // opens. A type 1 drive with an owner is refused.
    if (drive.cluster.type == 2 && drive.cluster.owner != 0) {
        tui::strPrintf(std::span<char>(SharedText(), sharedTextSize), MessageText("M5035"),
                       static_cast<unsigned long>(drive.cluster.owner));
        ShowMessage(SharedText(), 0, 1);
    }
    if (drive.cluster.type == 1 && drive.cluster.owner != 0) {
        ShowMessage(MessageText("M5036"), 0, 1);
        return 0;
    }
    const CarrierRef carrier = FindCarrier(controller, drive);
    // Without a carrier, the menu's rules and hot fix actions have nothing to act on, so the menu
    // is refused.
    if (carrier.logical == nullptr) {
        ShowMessage(MessageText("M5063"), 0, 1);
        return 0;
    }
    MenuDef* def = SetupMode() == advancedSetup ? &hostAdvancedMenu : &hostExpressMenu;
    int chosen;
    int key = 0;
    {
        CTagMenu menu(def, 1);
        if (!menu.IsOk()) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        // Both menus have item 10, so its index is used without a check; items 11 and 12 exist
        // only in the advanced menu.
        const int clusterItem = ItemIndex(*def, 10);
        menu.SetItemText(clusterItem, ClusterTypeName(drive));
        const int trackingItem = ItemIndex(*def, 11);
        if (trackingItem >= 0)
            menu.SetItemText(trackingItem, (drive.entry.attributes & trackingOffBit) ? "Off" : "On");
        const int cacheItem = ItemIndex(*def, 12);
        if (cacheItem >= 0)
            menu.SetItemText(cacheItem, (drive.entry.attributes & writeBackOffBit) ? "Off" : "On");
        if (!menu.Open()) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        // The rules are applied to the menu once it is open.
        SetMenuRules(controller, menu, drive, carrier);
        chosen = menu.Run(0, hostMenuKeys, &key);
        if (chosen == -3)
            ShowMessage(MessageText("M4000"), 0, 1);
        // A cancel without a special key returns here. F9 arrives with a negative choice and goes
        // on.
        if (chosen < 0 && key == 0)
            return 1;
        // From level 30 on, a type 1 drive whose hasAccess is 0 refuses every action, F9 included.
        if (controller.FirmwareLevel() >= 30 && drive.cluster.type == 1 && drive.cluster.hasAccess == 0) {
            ShowMessage(MessageText("M4045"), 1, 1);
            return 1;
        }
    }
    // The menu's block has ended by now, so its window is closed and each action opens its own
    // dialogs.
    if (key == tui::keyF(9)) {
        WriteProtection(controller, drive);
        return 1;
    }
    // drive belongs to the lists read before the menu, and any action that re-reads the
    // configuration leaves it stale afterwards.
    switch (chosen) {
    case 0:
        ChangeName(controller, drive);
        break;
    case 1:
        SwapHostDrives(controller, drive);
        break;
    case 2:
        RemoveHostDrive(controller, drive);
        break;
    case 3:
        AddHotFix(controller, carrier);
        break;
    case 4:
        RemoveHotFix(controller, carrier);
        break;
    case 6:
        MergeHostDrives(controller, drive);
        break;
    case 8:
        OverwriteMasterBootCode(controller, drive);
        break;
    case 10:
        SetHostDriveClusterType(controller, drive);
        break;
    case 11:
        TransactionTracking(controller, drive);
        break;
    case 12:
        WriteBackCache(controller, drive);
        break;
    default:
        break;
    }
    return 1;
}
