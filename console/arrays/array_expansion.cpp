#include "array_expansion.h"

#include <sys/select.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "access_owner_keep.h"
#include "array_drive.h"
#include "array_drive_parts.h"
#include "byte_order.h"
#include "change_holds.h"
#include "console.h"
#include "console_state.h"
#include "controller.h"
#include "dialog_menu.h"
#include "disk_lines.h"
#include "drive_choice.h"
#include "drive_maintenance.h"
#include "error_message.h"
#include "hot_plug_procedure.h"
#include "key_codes.h"
#include "listed_drive.h"
#include "listed_drive_change.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "model_errors.h"
#include "pause.h"
#include "progress_box.h"
#include "record_values.h"
#include "str_printf.h"

namespace {

MenuDef expandMenu = {10, 3, 0, " Expand ", nullptr,
                      {{"&Use free Logical Drive space", 0},
                       {"&Change RAID type", 1},
                       {"&Add hard disk to array", 2},
                       {nullptr, 0}}};
MenuDef raidTypeMenu = {20, 10, 0, " Choose Type ", nullptr,
                        {{"  RAID &0   ", RAID_TYPE_0}, {"  RAID &4   ", RAID_TYPE_4}, {"  RAID &5   ", RAID_TYPE_5},
                         {nullptr, 0}}};

constexpr int percentDone = 100;
constexpr int startPauseMs = 100;
constexpr uint8_t featureRaid4 = 0x10;
constexpr uint8_t featureRaid5 = 0x20;
constexpr uint32_t repairFirmware = 0x1F0000;
constexpr uint8_t repairParityErrors = 0x02;
constexpr uint8_t verifyParityError = 4;
constexpr const char* escHint = " Press ESC to quit ";
constexpr const char* verifyHint = " ESC: Close Window, A: Abort Parity Verify ";

// The Expand menu starts at the item chosen last.
int lastExpandItem = 0;

// How a watch ended.
enum class WatchEnd { finished, escaped, failed, noWindow };

// Seconds since `start`.
int ElapsedSince(std::time_t start)
{
    const std::time_t now = std::time(nullptr);
    return now > start ? static_cast<int>(now - start) : 0;
}

// Waits one second, then takes a waiting key without blocking; keyNone for none.
int KeyAfterASecond()
{
    timeval wait{1, 0};
    select(0, nullptr, nullptr, nullptr, &wait);
    return tui::keyPressed() ? tui::readKey() : tui::keyNone;
}

bool VerifyRunning(const CArrayDrive& array)
{
    const uint8_t v = array.info[ARREC_VERIFY];
    return v == ARVERIFY_STARTING || v == ARVERIFY_RUNNING;
}

// One query of a running operation of the array: 0 expansion, 1 build,
// 2 rebuild. True while it runs, with the percent in *percent.
bool QueryRunning(CArrayDrive& array, int kind, int* percent)
{
    ProgressRequest r;
    r.operation = PROGRESS_QUERY;
    int ok = 0;
    if (kind == 0)
        ok = array.ExpandConvert(&r);
    else if (kind == 1)
        ok = array.GetBuildProgress(&r);
    else
        ok = array.GetRebuildProgress(&r);
    if (!ok || r.percent >= percentDone)
        return false;
    *percent = r.percent;
    return true;
}

// Watches one pass of an expansion or conversion in its own window; ESC
// counts only on the last pass.
WatchEnd WatchPass(CArrayDrive& array, int pass, int passes)
{
    const bool last = pass == passes;
    char title[96];
    tui::strPrintf(title, "%sPass %d/%d ", ConsoleProgress.title, pass, passes);
    CProgressBox box(&ConsoleProgress);
    if (!box.Open(title, last ? escHint : ""))
        return WatchEnd::noWindow;
    const std::time_t start = std::time(nullptr);
    int percent = 0;
    int estimate = -1;
    for (;;) {
        box.Update(percent, ElapsedSince(start), estimate);
        box.Show();
        if (KeyAfterASecond() == tui::keyEsc && last)
            return WatchEnd::escaped;
        array.error = 0;
        int now = 0;
        if (!QueryRunning(array, 1, &now) && !QueryRunning(array, 0, &now))
            break;
        if (now > percent) {
            percent = now;
            estimate = ElapsedSince(start) * percentDone / percent;
        }
    }
    if (array.error != 0 && array.error != MODERR_ACTIVE_STATE) {
        ShowErrorCode(array.error);
        return WatchEnd::failed;
    }
    return WatchEnd::finished;
}

// Reports the end of one verify watch; `key` the key that ended it (keyNone:
// the verify ended by itself), `failed` a query that failed.
void ReportVerify(CArrayDrive& array, CProgressBox& box, int state, int key, bool failed, int elapsed)
{
    if (failed) {
        // A failed query says nothing about the parity.
        ShowErrorCode(array.error);
        return;
    }
    if (state == ARVERIFY_DONE) {
        box.Update(percentDone, elapsed, elapsed);
        box.Show();
        ShowMessage(MessageText("M5009"), 0, 1);
    } else if (state == verifyParityError) {
        ShowMessage(MessageText("M5010"), 0, 1);
    } else if (key == 'a' || key == 'A') {
        ShowMessage(MessageText("M5011"), 0, 1);
    } else if (array.error != 0) {
        ShowErrorCode(array.error);
    }
}

// How an abort of a running verify ended: sent, not sent (refused, or
// the abort failed: the verify runs on), or not sent because the array is
// no longer the one listed.
enum class AbortEnd { sent, notSent, changed };

// Sends the abort of the array's running verify under the array's access,
// to the array a read made under it finds still as listed; the verify's
// state after it in *state. A refusal, another program's change and a
// failed abort are said.
AbortEnd AbortVerify(CController& controller, const ListedDrive& listed, CArrayDrive& array, int* state)
{
    ProgressRequest abort;
    abort.operation = PROGRESS_ABORT;
    int sent = 0;
    {
        ClosingScope access = ArrayAccess(array, 0);
        if (!access)
            return AbortEnd::notSent;
        if (!ArrayAgain(controller, listed, array, access))
            return AbortEnd::changed;
        array.error = 0;
        sent = array.ParityVerify(&abort);
    }
    if (!sent) {
        ShowErrorCode(array.error);
        return AbortEnd::notSent;
    }
    *state = abort.state;
    return AbortEnd::sent;
}

}  // namespace

int ExpandArrayDrive(CController& controller, CArrayDrive& array)
{
    const int number = array.arrayNumber;
    CArrayDrive* current = &array;
    for (;;) {
        CTagMenu menu(&expandMenu, 1);
        if (!menu.IsOk() || !menu.Open()) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 0;
        }
        // Growing into free space needs the controller's consent.
        ProgressRequest check;
        check.operation = PROGRESS_START | PROGRESS_CHECK_ONLY;
        check.percent = current->Type();
        if (!current->ExpandConvert(&check))
            menu.DisableItem(0);
        if (current->Type() == RAID_TYPE_0)
            menu.DisableItem(2);
        const int chosen = menu.Run(lastExpandItem);
        if (chosen == -3)
            ShowMessage(MessageText("M4000"), 0, 1);
        if (chosen < 0)
            return 0;
        lastExpandItem = chosen;
        int result = 0;
        if (chosen == 0)
            result = ExpandIntoFreeSpace(controller, *current, check);
        else if (chosen == 1)
            result = ChangeRaidType(controller, *current);
        else if (chosen == 2)
            result = AddDisksToArray(controller, *current);
        // However the action ended (done, given up, refused, failed), the
        // lists show what the controller has now: a conversion that stopped
        // after its first pass has left the array of that pass's type.
        if (!controller.Refresh())
            ShowErrorCode(controller.error);
        if (result)
            return 1;
        current = ArrayByNumber(controller, number);
        if (current == nullptr)
            return 0;
    }
}

int ExpandIntoFreeSpace(CController& controller, CArrayDrive& array, ProgressRequest& request)
{
    if (!AskYesNo(MessageText("M3028"), 0))
        return 0;
    ShowMessage(MessageText("M5075"), 0, 1);
    const ListedDrive listed = ListedArray(array);
    int result = 0;
    uint32_t error = 0;
    {
        const ClosingScope wait = WaitBoxScope();
        ClosingScope access = ArrayAccess(array, 0);
        if (!access)
            return 0;
        // The new host drive's number comes from a read made under the access.
        CArrayDrive work = array;
        if (!ArrayAgain(controller, listed, work, access))
            return 0;
        request.operation = PROGRESS_START;
        request.percent = work.Type();
        result = work.ExpandConvert(&request);
        error = work.error;
    }
    if (result)
        controller.NotifyOsDriveChange(-1, 0);
    else
        ShowErrorCode(error);
    return result;
}

int ChangeRaidType(CController& controller, CArrayDrive& array)
{
    const uint8_t features = controller.info.featureByte;
    const int type = array.Type();
    const bool no0 = type == RAID_TYPE_0 || (features & featureRaid0) == 0;
    const bool no4 = type == RAID_TYPE_10 || type == RAID_TYPE_4 || (features & featureRaid4) == 0;
    const bool no5 = type == RAID_TYPE_10 || type == RAID_TYPE_5 || (features & featureRaid5) == 0;
    if (no0 && no4 && no5 && !CanConvertToRaid10(controller, array)) {
        // Nothing to choose: the menu would offer nothing.
        ShowMessage(MessageText("M5033"), 0, 1);
        return 0;
    }
    CTagMenu menu(&raidTypeMenu, 1);
    if (!menu.IsOk() || !menu.Open()) {
        ShowMessage(MessageText("M4000"), 0, 1);
        return 0;
    }
    if (no0)
        menu.DisableItem(RAID_TYPE_0);
    if (no4)
        menu.DisableItem(RAID_TYPE_4);
    if (no5)
        menu.DisableItem(RAID_TYPE_5);
    const int chosen = menu.Run(no0 ? (no4 ? RAID_TYPE_5 : RAID_TYPE_4) : RAID_TYPE_0);
    if (chosen == -3)
        ShowMessage(MessageText("M4000"), 0, 1);
    if (chosen != RAID_TYPE_0 && chosen != RAID_TYPE_4 && chosen != RAID_TYPE_5)
        return 0;
    // The question comes before anything is made: no other program waits on
    // the answer, and No leaves nothing behind.
    if (!AskYesNo(MessageText("M3028"), 0))
        return 0;
    const ListedDrive listed = ListedArray(array);
    ProgressRequest request;
    if (type != RAID_TYPE_0)
        return RunExpandConvert(controller, listed, {}, request, chosen);
    // RAID 0 needs a parity drive first. It is made under one access and the
    // conversion started under another: the owner lock stays this
    // program's between them, and no longer than the start (not over the
    // watch that follows).
    ClosingScope keep = KeepOwner(controller);
    DriveRef ref;
    ref.kind = driveRefArray;
    ref.array = &array;
    const uint32_t needed = DriveCapacity(controller, ref);
    const int parity = AddDriveToArray(controller, ref, candidateNewDisk | candidateHotPlug, nullptr, 0, hotPlugLine);
    if (parity < 0 || parity >= controller.logDrives.count)
        return 0;
    if (LogicalCapacity(controller.logDrives[parity]) < needed) {
        ShowChangeEnd(MessageText("M5025"), 0);
        DeleteLogicalDrive(controller, parity);
        return 0;
    }
    const int parityNumber = controller.logDrives[parity].GetNumber();
    bool started = false;
    const int result = RunExpandConvert(controller, listed, {parityNumber}, request, chosen, [&] {
        started = true;
        keep.release();
    });
    // A conversion that did not start leaves no parity drive made for it.
    if (!started)
        DeleteLogicalDriveNumbered(controller, parityNumber);
    return result;
}

int AddDisksToArray(CController& controller, CArrayDrive& array)
{
    const int format = array.HasOldFormatMembers() ? 1 : 2;
    std::vector<int> chosen;
    if (!SelectFreeDisks(controller, chosen, ArrayComponentCapacity(array), format) || chosen.empty())
        return 0;
    if (!AskYesNo(MessageText("M3028"), 0))
        return 0;
    ShowMessage(MessageText("M5075"), 0, 1);
    const ListedDrive listed = ListedArray(array);
    const int type = array.Type();
    const std::vector<DiskPlace> places = PlacesOf(controller, chosen);
    // The new drives are made under one access and added under another: the
    // owner lock stays this program's between them, and no longer than the
    // start (not over the watch that follows).
    ClosingScope keep = KeepOwner(controller);
    std::vector<int> made;
    bool all = true;
    {
        const ClosingScope wait = WaitBoxScope();
        ClosingScope access = ArrayAccess(array, 1);
        if (!access)
            return 0;
        // The array, the disks and the new drives' numbers come from reads
        // made under the access: another program may have changed any of
        // them since the lists.
        CArrayDrive again;
        if (!ArrayAgain(controller, listed, again, access))
            return 0;
        std::vector<int> disks;
        all = FindNewDisksUnderAccess(
            controller, places, [](CController& c, CPhysDrive& d) { return IsFreeDisk(c, d); }, disks);
        for (size_t k = 0; all && k < disks.size(); ++k) {
            int drive = -1;
            all = InitializeNewLogicalDrive(controller, controller.physDrives[disks[k]], &drive, 0,
                                            static_cast<int>(k), format) != 0;
            if (drive >= 0)
                made.push_back(drive);
        }
        access.release();
        controller.ReadConfiguration();
    }
    bool started = false;
    int result = 0;
    if (all) {
        ProgressRequest request;
        result = RunExpandConvert(controller, listed, made, request, type, [&] {
            started = true;
            keep.release();
        });
    }
    // An expansion that did not start leaves no drive made for it.
    if (!started)
        for (const int drive : made)
            DeleteLogicalDriveNumbered(controller, drive);
    return result;
}

namespace {

// Gives the converted array the name "RAID%d" of its new type when its name
// begins with "RAID": under the array's access, to the array a read made
// under it finds under its number.
void NameAfterType(CController& controller, CArrayDrive& array, int raidType)
{
    if (std::strncmp(array.GetName(), "RAID", 4) != 0)
        return;
    char name[16];
    tui::strPrintf(name, "RAID%d", raidType);
    const int number = array.arrayNumber;
    ClosingScope access = ArrayAccess(array, 0);
    if (!access)
        return;
    if (!controller.ReReadConfiguration()) {
        ShowErrorCode(controller.error);
        return;
    }
    CArrayDrive* now = ArrayByNumber(controller, number);
    if (now == nullptr) {
        access.release();
        ShowChangeEnd(MessageText("M5077"), 1);
        return;
    }
    CArrayDrive named = *now;
    if (!named.SetName(name))
        ShowErrorCode(named.error);
}

}  // namespace

int RunExpandConvert(CController& controller, const ListedDrive& listed, const std::vector<int>& newDrives,
                     ProgressRequest& request, int raidType, const std::function<void()>& started)
{
    const CArrayDrive* found = ArrayByNumber(controller, listed.number);
    if (found == nullptr) {
        ShowChangeEnd(MessageText("M5077"), 1);
        return 0;
    }
    // The type the passes start from: the array's as listed, which the read
    // under the first pass's access confirms.
    CArrayDrive array = *found;
    const int from = array.Type();
    int passTypes[2] = {raidType, raidType};
    int passes = 1;
    if (from == RAID_TYPE_0 && raidType == RAID_TYPE_5) {
        passTypes[0] = RAID_TYPE_4;
        passes = 2;
    } else if (from == RAID_TYPE_5 && raidType == RAID_TYPE_0) {
        passTypes[0] = RAID_TYPE_4;
        passes = 2;
    }
    for (int pass = 0; pass < passes; ++pass) {
        request.operation = PROGRESS_START;
        request.percent = passTypes[pass];
        int begun = 0;
        bool taken = false;
        {
            const ClosingScope wait = WaitBoxScope();
            ClosingScope access = ArrayAccess(array, 0);
            // The first pass starts on the array as listed, read again under
            // its access, with the drives made for the change.
            if (access && pass == 0 && !ArrayAgain(controller, listed, array, access, newDrives))
                return 0;
            if (access) {
                taken = true;
                begun = array.ExpandConvert(&request);
                ModelPauseMs(startPauseMs);
            }
        }
        controller.AddFlags(1);
        // A pass that did not start ends everything: no later pass, no new name.
        if (!begun) {
            if (taken)
                ShowErrorCode(array.error);
            return 0;
        }
        if (pass == 0 && started)
            started();
        if (request.percent != percentDone) {
            const WatchEnd end = WatchPass(array, pass + 1, passes);
            if (end == WatchEnd::noWindow) {
                ShowMessage(MessageText("M4000"), 0, 1);
                return 0;
            }
            if (end == WatchEnd::failed)
                return 0;
            if (end == WatchEnd::escaped)
                break;
        }
        // The parity drive is in the array after the first pass of RAID 0 to 5.
        if (passes == 2 && from == RAID_TYPE_0 && pass == 0)
            array.RemovePendingComponent(0);
    }
    NameAfterType(controller, array, raidType);
    return 1;
}

int ParityVerify(CArrayDrive& given)
{
    const bool administrator = Options().administrator != 0;
    // A copy: the reads under the access below rebuild the list the given
    // array lives in.
    CArrayDrive array = given;
    const ListedDrive listed = ListedArray(array);
    array.Refresh();
    if (VerifyRunning(array)) {
        ShowMessage(MessageText("M5048"), 0, 1);
    } else if (array.controller && array.controller->FirmwareVersion() >= repairFirmware &&
               (array.controller->configPageA[PAGE_A_OPTIONS2] & repairParityErrors) != 0) {
        if (!AskYesNo(MessageText("M3108"), 0))
            return 0;
    }
    CController& controller = *array.controller;
    CProgressBox box(&ConsoleProgress);
    int pass = 1;
    char hint[64];
    for (;;) {
        if (administrator)
            tui::strPrintf(hint, " Pass %d ", pass);
        else
            tui::strPrintf(hint, "%s", verifyHint);
        if (!box.Open(ConsoleProgress.title, hint)) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        array.Refresh();
        if (!VerifyRunning(array)) {
            // The start is a change of the array: under its access, to the
            // array still as listed; the window then follows that array.
            if (!ChangeListedDrive(controller, array, [&array](CArrayDrive& a) {
                    ProgressRequest start;
                    start.operation = PROGRESS_START;
                    const int ok = a.ParityVerify(&start);
                    array = a;
                    return ok;
                }))
                return 1;
        }
        const std::time_t begun = std::time(nullptr);
        int percent = 0;
        int estimate = -1;
        int key = tui::keyNone;
        int state = 0;
        bool failed = false;
        for (;;) {
            box.Update(percent, ElapsedSince(begun), estimate);
            box.Show();
            key = KeyAfterASecond();
            if (key == 'a' || key == 'A') {
                // The abort changes the array as its start did: under its
                // access. One that is refused or fails is said, and the
                // window goes on with the verify, which runs on.
                const AbortEnd abort = AbortVerify(controller, listed, array, &state);
                if (abort == AbortEnd::sent)
                    break;
                if (abort == AbortEnd::changed)
                    return 1;
                continue;
            }
            if (key == tui::keyEsc)
                break;
            key = tui::keyNone;
            ProgressRequest query;
            query.operation = PROGRESS_QUERY;
            array.error = 0;
            const int running = array.ParityVerify(&query);
            state = query.state;
            if (!running) {
                failed = array.error != 0;
                break;
            }
            if (query.percent > percent) {
                percent = query.percent;
                estimate = ElapsedSince(begun) * percentDone / percent;
            }
        }
        const int elapsed = ElapsedSince(begun);
        if (!administrator || key != tui::keyNone || state == verifyParityError || failed)
            ReportVerify(array, box, state, key, failed, elapsed);
        if (!administrator || key != tui::keyNone || failed)
            return 1;
        if (state == ARVERIFY_DONE) {
            ++pass;
            box.Update(percentDone, elapsed, elapsed);
            box.Show();
            ModelPauseMs(1000);
        }
    }
}

int ShowBuildProgress(CArrayDrive& array, int* kind)
{
    static const char* const suffixes[] = {"Expansion ", "Destructive Array Build ", "Non-destructive Array Build ",
                                           "Array Rebuild "};
    for (;;) {
        // What runs, in this order: expansion, build, rebuild.
        int percent = 0;
        int running = -1;
        for (int k = 0; k < 3 && running < 0; ++k)
            if (QueryRunning(array, k, &percent))
                running = k;
        *kind = running;
        if (running < 0)
            return 1;
        const char* suffix = suffixes[running == 0 ? 0 : running == 2 ? 3
                                                       : (array.info[ARREC_FLAGS] & ARFLAG_DESTRUCTIVE) ? 1 : 2];
        char title[96];
        tui::strPrintf(title, " Progress Information: %s", suffix);
        CProgressBox box(&ConsoleProgress);
        if (!box.Open(title, escHint)) {
            ShowMessage(MessageText("M4000"), 0, 1);
            return 1;
        }
        const int p0 = percent;
        const std::time_t begun = std::time(nullptr);
        int estimate = -1;
        for (;;) {
            box.Update(percent, ElapsedSince(begun), estimate);
            box.Show();
            if (KeyAfterASecond() == tui::keyEsc)
                return 0;
            int now = 0;
            if (!QueryRunning(array, running, &now))
                break;
            if (now > percent) {
                percent = now;
                if (percent > p0)
                    estimate = ElapsedSince(begun) * (percentDone - p0) / (percent - p0);
            }
        }
    }
}
