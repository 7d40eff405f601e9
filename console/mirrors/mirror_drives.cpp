// RAID-1 drives in the console: adding a component or hot fix drive,
// removing components and hot fix drives, the component lists and the build
// progress window.
#include "mirror_drives.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "array_drive_parts.h"
#include "change_holds.h"
#include "controller.h"
#include "dialog_list.h"
#include "drive_choice.h"
#include "drive_host_labels.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "host_drive.h"
#include "hot_plug_procedure.h"
#include "key_codes.h"
#include "list_choice.h"
#include "listed_drive.h"
#include "log_drive.h"
#include "logical_drive_parts.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "mirror_drive.h"
#include "progress_box.h"
#include "record_values.h"
#include "str_printf.h"

namespace {

// The extra keys RunComponentList accepts from the list, with -1 ending the array; F5 identifies,
// and either of the other two opens the components or disks of the chosen line.
const int componentKeys[] = {tui::keyF(2), tui::keyF(4), tui::keyF(5), -1};

// The marker column of a component line: 's' when the drive's number carries sharedBit, blank
// otherwise.
char SharedMarker(const CLogDrive& d)
{
    return (d.GetNumber() & sharedBit) ? 's' : ' ';
}

// Runs a change under the whole configuration's access, taken for
// `access`, in the wait box: `change` is the step (1 done, 0 failed, -1 not
// sent: the drive was no longer as listed, said), `error` the code it
// leaves. A done change re-reads the configuration; a failed one shows its
// error (a refused access has shown M5042). 1 when done.
int ChangeUnderAccess(CController& controller, CLogDrive& access, const std::function<int(ClosingScope&)>& change,
                      const uint32_t& error)
{
    // Starts true so that an access that could not be taken skips the error display here, since
    // the access step has already shown its own message.
    bool refused = true;
    int ok = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        // The access and the wait box both close at the end of this block, before the
        // configuration is re-read below.
        ClosingScope held = LogicalAccess(access, 1);
        if (held) {
            refused = false;
            ok = change(held);
        }
    }
    if (ok > 0) {
        const ClosingScope wait = WaitBoxScope();
        controller.ReadConfiguration();
    } else if (ok == 0 && !refused) {
        ShowErrorCode(error);
    }
    // Both -1 and 0 come back as 0, so callers only see done or not done.
    return ok > 0 ? 1 : 0;
}

}  // namespace

int AddRaid1Component(CController& controller, CLogDrive& drive, int hotFix)
{
    const CMirrorDrive* own = MirrorOf(controller, drive);
    // Only a hot fix addition to a drive already in a RAID-1 drive is checked here: with
    // old-format members and a firmware version above this value, it is refused with M4057 before
    // any drive is made.
    if (hotFix && own != nullptr && controller.FirmwareVersion() > 0x20FFFF && own->HasOldFormatMembers()) {
        ShowFormatted("M4057", "RAID-1", 1);
        return 0;
    }
    // The number and capacity are taken before AddDriveToArray changes the controller's lists; the
    // drive is found again by this number afterwards, and the new drive must be at least this
    // capacity.
    const int number = drive.GetNumber();
    const uint32_t capacity = LogicalCapacity(drive);
    // What the list showed: the drive alone, or the RAID-1 drive it is part of.
    const bool inMirror = own != nullptr;
    const ListedDrive listed = inMirror ? ListedMirror(controller, *own) : ListedLogical(drive);
    // The new drive is made under one access and added under another: the
    // bracket spans both, so that no other program takes the access between.
    ClosingScope diskChange;
    DriveRef ref;
    ref.kind = driveRefLogical;
    ref.logical = &drive;
    // A negative result means no drive was made, and nothing is left to undo; otherwise it is the
    // index of the new logical drive.
    const int added = AddDriveToArray(controller, ref, candidateFlags, nullptr, 1, hotPlugLine, &diskChange);
    if (added < 0)
        return 0;
    const CLogDrive* made = LogicalAt(controller, added);
    // The new drive is deleted when it cannot be found or is smaller than the drive it joins; for
    // example, a source of 1000 and a made drive of 990 fails with M5025, while 1000 or more
    // passes.
    if (made == nullptr || LogicalCapacity(*made) < capacity) {
        ShowChangeEnd(MessageText("M5025"), 0);
        DeleteLogicalDrive(controller, added);
        return 0;
    }
    const int madeNumber = made->GetNumber();
    // The drive is looked up again by its number rather than through `drive`; when it is gone,
    // M5077 is shown and ok stays 0, so the new drive is deleted below.
    CLogDrive* target = LogicalAt(controller, controller.FindLogicalDrive(number));
    int ok = 0;
    if (target == nullptr) {
        ShowChangeEnd(MessageText("M5077"), 1);
    } else if (!inMirror) {
        // The drive becomes the master of a new RAID-1 drive: the drive as
        // listed, read again under the access, with the new one pending.
        CLogDrive master = *target;  // MakeMirror re-reads the lists the drive lives in
        // The error code is passed by reference, so ChangeUnderAccess reads master.error only
        // after the change has set it.
        ok = ChangeUnderAccess(
            controller, master,
            [&](ClosingScope& held) {
                // The drive must still be as listed, with the new drive pending; otherwise -1
                // skips MakeMirror and no error code is shown.
                return LogicalAgain(controller, listed, master, held, {madeNumber}) ? master.MakeMirror(0) : -1;
            },
            master.error);
    } else {
        CMirrorDrive mirror;
        CLogDrive access = *target;
        ok = ChangeUnderAccess(
            controller, access,
            [&](ClosingScope& held) {
                if (!MirrorAgain(controller, listed, mirror, held, {madeNumber}))
                    return -1;
                // The same new drive joins the RAID-1 drive either as a hot fix drive or as a
                // component, depending on hotFix.
                return hotFix ? mirror.AddHotFixDrives(0) : mirror.AddComponents(0);
            },
            mirror.error);
    }
    // Every path that leaves ok at 0, a missing target included, deletes the drive that was made,
    // found by its number.
    if (ok)
        MarkChanged(controller);
    else
        DeleteLogicalDriveNumbered(controller, madeNumber);
    return ok;
}

int RemoveRaid1Component(CController& controller, CMirrorDrive& given)
{
    CMirrorDrive mirror = given;  // the removal re-reads the lists it lives in
    const ListedDrive listed = ListedMirror(controller, mirror);
    const int components = mirror.components.count;
    // One extra line holds the missing drives; for example, 2 components with 1 missing gives 3
    // lines, the last at index 2, which equals components.
    const int lines = components + (mirror.missingCount > 0 ? 1 : 0);
    CListBox list(DriveListDef(), lines, 1);
    if (!OpenList(list, MessageText("M1018")))
        return 1;
    const std::string label = MirrorHostLabel(controller, mirror);
    for (int k = 0; k < components; ++k) {
        const CLogDrive* d = LogicalAt(controller, mirror.components[k]);
        if (d != nullptr)
            SetComponentLine(list, k, *d, SharedMarker(*d), k < mirror.readyCount ? "valid" : "invalid",
                             d->kindText, label);
    }
    if (mirror.missingCount > 0) {
        char text[64];
        tui::strPrintf(text, "  %d missing drive(s)", mirror.missingCount);
        list.SetLineText(components, text);
    }
    const int result = RunList(list, 0);
    if (result < 0)
        return 1;
    if (!AskYesNo(MessageText("M3007"), 1))
        return 1;
    // Only the missing-drives line can equal components, so this branch removes all missing
    // components rather than one.
    if (result == components) {
        {
            const ClosingScope diskChange = DiskChangeScope(controller);
            if (!diskChange)
                return 1;
            ClosingScope access = MirrorAccess(mirror, 1);
            if (access && MirrorAgain(controller, listed, mirror, access)) {
                if (!mirror.RemoveMissingComponents(0))
                    ShowErrorCode(mirror.error);
                // The access is released before the configuration is re-read; the re-read runs
                // whether or not the removal succeeded, as long as the access was taken and the
                // recheck passed.
                access.release();
                controller.ReadConfiguration();
            }
        }
        MarkChanged(controller);
        return 1;
    }
    // While any drive is missing, removing an existing component is refused.
    if (mirror.missingCount > 0) {
        ShowMessage(MessageText("M5029"), 0, 1);
        return 1;
    }
    // The first line cannot be removed when at most one component is ready.
    if (result == 0 && mirror.readyCount <= 1) {
        ShowMessage(MessageText("M5023"), 0, 1);
        return 1;
    }
    const ClosingScope diskChange = DiskChangeScope(controller);
    if (!diskChange)
        return 1;
    ClosingScope access = MirrorAccess(mirror, 1);
    if (access && MirrorAgain(controller, listed, mirror, access)) {
        int ok = 0;
        int refreshed = 0;
        {
            const ClosingScope wait = WaitBoxScope();
            // The chosen line index names the component; refreshed is set to 1 when nothing was
            // removed, so Refresh runs only after a successful removal.
            ok = mirror.RemoveComponent(1, 0, result);
            access.release();
            refreshed = ok ? controller.Refresh() : 1;
        }
        ShowChangeError(controller, ok, refreshed, mirror.error);
    }
    // Reached even when the access or the recheck failed, so the controller is marked changed
    // either way.
    MarkChanged(controller);
    return 1;
}

int RemoveMirrorHotFix(CController& controller, CMirrorDrive& given, int freeDrive)
{
    // The candidates are indexes into controller.logDrives; an empty pool returns 0, and every
    // other path returns 1.
    const std::vector<int> candidates = PoolHotFixDrives(controller);
    if (candidates.empty()) {
        ShowMessage(MessageText("M5007"), 0, 1);
        return 0;
    }
    CMirrorDrive mirror = given;
    CListBox list(DriveListDef(), static_cast<int>(candidates.size()), 1);
    if (!OpenList(list, MessageText("M1015")))
        return 1;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const CLogDrive& d = controller.logDrives[candidates[k]];
        SetComponentLine(list, static_cast<int>(k), d, ' ', d.stateText, d.kindText, MessageText("M1027"));
    }
    const int result = RunList(list, 0);
    if (result < 0)
        return 1;
    if (!AskYesNo(MessageText("M3007"), 0))
        return 1;
    // The chosen drive is recorded as listed before any bracket is taken, so that it can be
    // compared under the access.
    const ListedDrive hotFix = ListedLogical(controller.logDrives[candidates[static_cast<size_t>(result)]]);
    // Not const, so it can be released before the refresh opens its own wait box.
    ClosingScope wait = WaitBoxScope();
    const ClosingScope diskChange = DiskChangeScope(controller);
    if (!diskChange)
        return 1;
    ClosingScope access = MirrorAccess(mirror, 1);
    if (!access)
        return 1;
    // The drive removed is named from a read made under the access: the
    // chosen pool hot fix drive still as the list showed it.
    const int number = hotFix.number;
    if (!StillAsListed(controller, hotFix, [number](CController& c) { return ListedHotFixNumbered(c, number, true); },
                       access))
        return 1;
    // FindLogicalDrive turns the recorded number into the drive's current index.
    const int ok = mirror.RemoveHotFixDrive(controller.FindLogicalDrive(number), freeDrive, 0);
    access.release();
    wait.release();
    if (ok) {
        int refreshed = 0;
        {
            const ClosingScope again = WaitBoxScope();
            MarkChanged(controller);
            refreshed = controller.Refresh();
        }
        if (!refreshed)
            ShowErrorCode(controller.error);
    } else {
        ShowErrorCode(mirror.error);
    }
    return 1;
}

void RunComponentList(CController& controller, CListBox& list, const std::vector<int>& drives, int raid1Whole)
{
    // The cursor line is kept across passes, so each return from a sub-view reopens the list at
    // the same entry; ESC (a negative result) ends the loop.
    int line = 0;
    for (;;) {
        int key = 0;
        const int result = RunList(list, line, componentKeys, &key);
        if (result < 0)
            return;
        line = result;
        CLogDrive* d = LogicalAt(controller, drives[static_cast<size_t>(result)]);
        if (d == nullptr || key == 0)
            continue;
        // With raid1Whole set, a drive that belongs to a RAID-1 drive is handled as that whole
        // drive; ShowMirrorComponents passes 0, so its nested list acts on single drives.
        CMirrorDrive* mirror = raid1Whole ? MirrorOf(controller, *d) : nullptr;
        // The low two bits of kind mark a missing drive, which gets neither identification nor a
        // disk view.
        const bool missing = (d->kind & 3) == LDKIND_MISSING;
        if (key == tui::keyF(5)) {
            if (mirror != nullptr)
                mirror->Identify();
            else if (!missing)
                d->Identify();
        } else if (mirror != nullptr) {
            ShowMirrorComponents(controller, *mirror);
        } else if (!missing) {
            ShowLogicalDriveDisks(controller, *d);
        }
    }
}

int ShowMirrorComponents(CController& controller, CMirrorDrive& mirror)
{
    std::vector<int> drives;
    for (int k = 0; k < mirror.components.count; ++k)
        drives.push_back(mirror.components[k]);
    // Pool hot fix drives are appended after the components, so lines past components.count are
    // pool hot fix drives.
    if (mirror.GetPoolHotFixAccess())
        for (const int i : PoolHotFixDrives(controller))
            drives.push_back(i);
    CListBox list(DriveListDef(), static_cast<int>(drives.size()), 1);
    if (!OpenList(list, MessageText("M1030"), MessageText("M1021")))
        return 1;
    for (size_t k = 0; k < drives.size(); ++k) {
        const CLogDrive* d = LogicalAt(controller, drives[k]);
        if (d == nullptr)
            continue;
        // Bit 0 shows fault and bit 1 invalid, with fault taking priority; a status of 3 shows
        // "fault".
        const uint8_t status = d->Flags();
        const std::string label = LogicalDriveHostLabel(controller, *d);
        SetComponentLine(list, static_cast<int>(k), *d, SharedMarker(*d),
                         (status & 1) ? "fault" : (status & 2) ? "invalid" : "ok", d->kindText, label);
    }
    RunComponentList(controller, list, drives, 0);
    return 1;
}

int ShowArrayBuildProgress(CController& controller, CMirrorDrive& mirror, int* kind)
{
    // The RAID-1 drive is looked up again by this number on each outer pass, so a drive that has
    // gone ends the window.
    const int number = mirror.mirrorNumber;
    CProgressBox box(&ConsoleProgress);
    bool opened = false;
    for (;;) {
        CMirrorDrive* current = MirrorByNumber(controller, number);
        ProgressRequest r;
        r.operation = PROGRESS_QUERY;
        // When no progress can be read, kind is set to -1, the configuration is re-read and 1 is
        // returned; ESC returns 0 instead.
        if (current == nullptr || !current->GetBuildProgress(&r)) {
            *kind = -1;
            controller.ReadConfiguration();
            return 1;
        }
        *kind = 0;
        if (!opened) {
            if (!box.Open(" Progress Information: Array Build ", " Press ESC to quit ")) {
                ShowMessage(MessageText("M4000"), 0, 1);
                *kind = -1;
                controller.ReadConfiguration();
                return 1;
            }
            opened = true;
        }
        const auto start = std::chrono::steady_clock::now();
        const int p0 = r.percent;
        int percent = r.percent;
        int estimate = -1;
        // A failed query breaks out to the outer loop, which finds the drive again and restarts
        // the timing from a new starting percentage while the box stays open.
        for (;;) {
            const int elapsed = SecondsSince(start);
            box.Update(percent, elapsed, estimate);
            box.Show();
            if (EscWithinASecond())
                return 0;
            ProgressRequest q;
            q.operation = PROGRESS_QUERY;
            if (!current->GetBuildProgress(&q))
                break;
            if (q.percent > percent) {
                percent = q.percent;
                const int now = SecondsSince(start);
                // The estimate is the total seconds for the whole build at the rate seen since p0,
                // and stays -1 until the percentage rises; for example, p0 20 and 30 after 50 s
                // gives 50*80/10 = 400.
                estimate = percent > p0 ? now * (100 - p0) / (percent - p0) : -1;
            }
        }
    }
}
