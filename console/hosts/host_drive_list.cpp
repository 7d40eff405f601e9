// " Select Host Drive ": one line per host drive with the texts of its
// carrying drive, the create line, and the carrier window.
#include "host_drives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "array_drives.h"
#include "byte_order.h"
#include "configuration_read.h"
#include "controller.h"
#include "dialog_list.h"
#include "disk_lines.h"
#include "drive_host_labels.h"
#include "error_message.h"
#include "host_drive_carrier.h"
#include "key_codes.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drives.h"
#include "record_values.h"
#include "str_printf.h"
#include "visible_text.h"

namespace {

constexpr int writeProtectedBit = 0x02;

// This one record serves both the host drive list and the carrier window. The line format's nine
// conversions take SetLine's arguments in order: two marker characters, number, name, state,
// attributes, capacity in MB, type and the "belongs to" label.
ListDef hostDriveList = {1, 5, 0, 1, 76, -1, nullptr, nullptr,
                         "   No. Name     Status        Attr.      Capacity  Type      belongs to ",
                         {"%c %c%-3d %-8s %-14s%-9s%7ld MB  %-9s %s", nullptr}};

// These keys end the list besides Enter. ConfigureHostDrives tells them apart by the key Run
// reports, which is 0 for Enter.
const int hostListKeys[] = {tui::keyF(2), tui::keyF(4), tui::keyF(10), tui::keyF(5), -1};
// The carrier window has no F10, so it cannot re-read the configuration itself.
const int carrierKeys[] = {tui::keyF(2), tui::keyF(4), tui::keyF(5), -1};

// Names are fixed-size fields that need not end in a terminator, so VisibleText reads at most size
// characters of them.
std::string Bounded(const char* text, size_t size)
{
    return VisibleText(text, size);
}

// The state, attribute and type texts of a host drive's line.
struct LineTexts {
    std::string state = "???";
    std::string attributes = "???";
    std::string type = "???";
};

// Takes the texts from the most specific carrier found: an array wins over a mirror, and a mirror
// over the plain logical drive. For a mirror, the attributes still come from its logical drive.
// The host drive's own flags then override these texts: cluster type 1 or 2 appends "/Clu" or
// "/Pri", so a type text "X" becomes "X/Clu".
LineTexts HostLineTexts(const CController& controller, const CHostDrive& drive)
{
    const CarrierRef carrier = FindCarrier(controller, drive);
    LineTexts t;
    if (carrier.array != nullptr) {
        t.state = carrier.array->stateText;
        t.attributes = carrier.array->attributeText;
        t.type = carrier.array->typeText;
    } else if (carrier.mirror != nullptr) {
        t.state = carrier.mirror->stateText;
        t.attributes = carrier.logical->attributeText;
        t.type = carrier.mirror->typeText;
    } else if (carrier.logical != nullptr) {
        t.state = carrier.logical->stateText;
        t.attributes = carrier.logical->attributeText;
        t.type = carrier.logical->kindText;
    }
    // The write protection bit replaces whatever attribute text the carrier gave with "RO".
    if (drive.entry.attributes & writeProtectedBit)
        t.attributes = "RO";
    if (drive.cluster.type == 1)
        t.type += "/Clu";
    else if (drive.cluster.type == 2)
        t.type += "/Pri";
    return t;
}

// The line of host drive h.
void SetHostDriveLine(CListBox& list, int line, const CController& controller, const CHostDrive& drive)
{
    const LineTexts t = HostLineTexts(controller, drive);
    // HostDriveLineLabel writes into the shared text buffer. Copying the label into a std::string
    // here keeps it when that buffer is reused.
    const std::string label = HostDriveLineLabel(controller, drive);
    // Capacity in MB is the sector count shifted right by 11, that is divided by 2048: 4194304
    // sectors show as 2048 MB. Both marker columns stay blank.
    list.SetLine(line, ' ', ' ', drive.hostDriveNumber, Bounded(drive.entry.name, nameSize), t.state, t.attributes,
                 static_cast<long>(drive.entry.sectors >> 11), t.type, label);
}

// The carrier's line in the carrier window.
void SetCarrierLine(CListBox& list, const CController& controller, const CarrierRef& carrier)
{
    // Follows the same carrier choice as the host line, but shows the carrier itself: its own
    // number, name, capacity and host label.
    if (carrier.array != nullptr) {
        const CArrayDrive& a = *carrier.array;
        const std::string label = ArrayHostLabel(controller, a);
        list.SetLine(0, ' ', ' ', static_cast<int>(a.arrayNumber), Bounded(a.GetName(), nameSize), a.stateText,
                     a.attributeText, static_cast<long>(a.Capacity() >> 11), a.typeText, label);
    } else if (carrier.mirror != nullptr) {
        const CMirrorDrive& m = *carrier.mirror;
        // The mirror's name and capacity come from the logical drive FindCarrier stored with it.
        // The capacity is read from that drive's info record at LDINFO_CAPACITY.
        const CLogDrive& first = *carrier.logical;
        const std::string label = MirrorHostLabel(controller, m);
        list.SetLine(0, ' ', ' ', static_cast<int>(m.mirrorNumber), Bounded(first.GetName(), nameSize), m.stateText,
                     first.attributeText, static_cast<long>(wire::get32(first.GetInfo(), LDINFO_CAPACITY) >> 11),
                     m.typeText, label);
    } else {
        // A plain logical carrier reuses the logical drive list's own line, with a blank marker.
        SetLogicalDriveLine(list, 0, controller, *carrier.logical, ' ');
    }
}

}  // namespace

// Both windows open their list box from this one record, so a change to it alters both.
ListDef* HostDriveListDef()
{
    return &hostDriveList;
}

// Members are listed only for array and mirror carriers; a plain logical carrier leaves the vector
// empty. The type text includes the cluster suffix from HostLineTexts.
ListedDrive ListedHost(const CController& controller, const CHostDrive& drive)
{
    const CarrierRef carrier = FindCarrier(controller, drive);
    std::vector<int> members;
    if (carrier.array != nullptr)
        members = ArrayMembers(*carrier.array);
    else if (carrier.mirror != nullptr)
        members = MirrorMembers(controller, *carrier.mirror);
    return {drive.hostDriveNumber, Bounded(drive.entry.name, nameSize), HostLineTexts(controller, drive).type,
            drive.entry.sectors, members};
}

// Looks the drive up by number in the controller's current lists, so it works on a model that was
// just re-read. An unknown number, or an index outside the list, gives no value.
std::optional<ListedDrive> ListedHostNumbered(CController& controller, int number)
{
    const int i = controller.FindHostDrive(number);
    if (i < 0 || i >= controller.hostDrives.count)
        return std::nullopt;
    return ListedHost(controller, controller.hostDrives[i]);
}

// Fills logical whenever carrierIndex is a valid logical drive index. It fills at most one of
// array and mirror, chosen by the carrier word's bits, and the array bit is tested first. The
// logical drive's cached index is tried first; when it is out of range, the carrier is looked up
// by the entry's carrier number, and a miss leaves the pointer null. The const_casts give pointers
// that can be changed through, as ShowHostDriveCarrier needs for Identify.
CarrierRef FindCarrier(const CController& controller, const CHostDrive& drive)
{
    CarrierRef ref;
    if (drive.carrierIndex < 0 || drive.carrierIndex >= controller.logDrives.count)
        return ref;
    CLogDrive& logical = const_cast<CController&>(controller).logDrives[drive.carrierIndex];
    ref.logical = &logical;
    CController& c = const_cast<CController&>(controller);
    if (drive.carrierWord & carrierArrayBit) {
        int a = logical.arrayIndex;
        if (a < 0 || a >= c.arrayDrives.count)
            a = c.FindArrayDrive(drive.entry.carrier);
        if (a >= 0 && a < c.arrayDrives.count)
            ref.array = &c.arrayDrives[a];
    } else if (drive.carrierWord & carrierMirrorBit) {
        int m = logical.mirrorIndex;
        if (m < 0 || m >= c.mirrorDrives.count)
            m = c.FindMirrorDrive(drive.entry.carrier);
        if (m >= 0 && m < c.mirrorDrives.count)
            ref.mirror = &c.mirrorDrives[m];
    }
    return ref;
}

const char* HostDriveLineLabel(const CController& controller, const CHostDrive& drive)
{
    // The result lives in the shared buffer, and the next writer of SharedText replaces it, so
    // callers must copy it before another such call.
    const std::span<char> out(SharedText(), sharedTextSize);
    if (drive.carrierIndex < 0 || drive.carrierIndex >= controller.logDrives.count) {
        tui::strPrintf(out, "???");
        return SharedText();
    }
    const CLogDrive& logical = controller.logDrives[drive.carrierIndex];
    char text[64];
    // Unlike FindCarrier, this chooses the kind from the logical drive's cached indexes alone, not
    // from the carrier word.
    if (logical.arrayIndex >= 0 && logical.arrayIndex < controller.arrayDrives.count)
        tui::strPrintf(text, "Array  %2d", static_cast<int>(controller.arrayDrives[logical.arrayIndex].arrayNumber));
    else if (logical.mirrorIndex >= 0 && logical.mirrorIndex < controller.mirrorDrives.count)
        tui::strPrintf(text, "RAID-1 %2d", static_cast<int>(controller.mirrorDrives[logical.mirrorIndex].mirrorNumber));
    else
        tui::strPrintf(text, "Logic. %2d", static_cast<int>(logical.GetNumber()));
    // A carrier holding several host drives shows this drive's place, counted from one. For
    // example, position 1 of 3 on array 5 gives "Array   5 2/3".
    if (drive.hostDriveCount > 1)
        tui::strPrintf(out, "%s %d/%d", text, drive.position + 1, drive.hostDriveCount);
    else
        tui::strPrintf(out, "%s", text);
    return SharedText();
}

int ShowHostDriveCarrier(CController& controller, const CHostDrive& drive)
{
    // Keeps the number, not the object, because an action below may re-read the configuration and
    // replace the host drive lists.
    const int number = drive.hostDriveNumber;
    int line = 0;
    for (;;) {
        // The drive or its carrier may be gone after such a re-read; the window then ends with 1.
        const int h = controller.FindHostDrive(number);
        if (h < 0)
            return 1;
        const CarrierRef carrier = FindCarrier(controller, controller.hostDrives[h]);
        if (carrier.logical == nullptr)
            return 1;
        int key = 0;
        {
            // The one-line list lives in this block, so its window is closed before Identify or a
            // component dialog runs.
            CListBox list(HostDriveListDef(), 1, 1);
            if (!list.IsOk() || !list.Open(MessageText("M1028"), MessageText("M1021"))) {
                ShowMessage(MessageText("M4000"), 0, 1);
                return 1;
            }
            SetCarrierLine(list, controller, carrier);
            const int result = list.Run(line, carrierKeys, &key);
            // A negative result ends the window; only -3 also shows a message.
            if (result < 0) {
                if (result == -3)
                    ShowMessage(MessageText("M4000"), 0, 1);
                return 1;
            }
        }
        // F5 identifies the most specific carrier, in the same order as SetCarrierLine. F2 and F4
        // both show that carrier's components, except that a logical drive of the missing kind has
        // no disks to show.
        if (key == tui::keyF(5)) {
            if (carrier.array != nullptr)
                carrier.array->Identify();
            else if (carrier.mirror != nullptr)
                carrier.mirror->Identify();
            else
                carrier.logical->Identify();
        } else if (key == tui::keyF(2) || key == tui::keyF(4)) {
            if (carrier.array != nullptr)
                ShowArrayComponents(controller, *carrier.array);
            else if (carrier.mirror != nullptr)
                ShowMirrorComponents(controller, *carrier.mirror);
            else if ((carrier.logical->kind & 3) != LDKIND_MISSING)
                ShowLogicalDriveDisks(controller, *carrier.logical);
        }
    }
}

int ConfigureHostDrives(CController& controller)
{
    // ReadRetrying repeats Refresh. If it still fails, the error is shown and the list opens with
    // whatever the model holds.
    ShowWaitBox(MessageText("M2000"), 0);
    const int read = ReadRetrying(controller, &CController::Refresh);
    CloseWaitBox();
    if (!read)
        ShowErrorCode(controller.error);
    int line = 0;
    for (;;) {
        // The counts are read on each pass, since an action may have re-read the configuration and
        // changed the lists.
        const int count = controller.hostDrives.count;
        // The create line sits after the last host drive, and appears only while there are free
        // drives to build a new one from.
        const bool createLine = controller.freeDrives.count > 0;
        const int lines = count + (createLine ? 1 : 0);
        // After a failed read the model may know no drive at all: one empty
        // line then keeps the list whole, title and hint included.
        CListBox list(HostDriveListDef(), std::max(1, lines), 1);
        if (!list.IsOk() || !list.Open(MessageText("M1010"), MessageText("M1020"))) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        for (int i = 0; i < count; ++i)
            SetHostDriveLine(list, i, controller, controller.hostDrives[i]);
        if (createLine)
            list.SetLineText(count, MessageText("M1006"));
        if (line >= lines)
            line = 0;
        int key = 0;
        const int result = list.Run(line, hostListKeys, &key);
        if (result < 0) {
            if (result == -3)
                ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        // Remembered so the next pass opens the list with the cursor where it was.
        line = result;
        // F10 re-reads the configuration, and the next pass rebuilds the list from it.
        if (key == tui::keyF(10)) {
            ReadConfigurationShowingFailure(controller);
            continue;
        }
        // Lines at or past count are either the create line or, with no drives and no free drives,
        // the single empty line. Only Enter on a real create line creates a drive.
        if (result >= count) {
            if (key != 0 || !createLine)
                continue;
            // From firmware level 30 on, a multi-node controller refuses creation, and the whole
            // dialog ends with 1.
            if (controller.FirmwareLevel() >= 30 && controller.IsMultiNode()) {
                ShowMessage(MessageText("M5059"), 0, 1);
                return 1;
            }
            CreateNewHostDrive(controller);
            continue;
        }
        // On a drive's line, Enter opens the host drive menu, F5 identifies the drive, and F2 or
        // F4 show its carrier.
        CHostDrive& drive = controller.hostDrives[result];
        if (key == tui::keyF(5))
            drive.Identify();
        else if (key == tui::keyF(2) || key == tui::keyF(4))
            ShowHostDriveCarrier(controller, drive);
        else if (key == 0)
            HostDriveMenu(controller, drive);
    }
}
