// mirvane in tmux beside other programs on the same controller: the
// emulator's strict mode (a change sent without configuration access shows
// as a fault line in its state), dulm watching events beside the console,
// ostrel run or held where a test needs it, and the steps and reads the
// tests of changes made beside another program share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller.h"
#include "daemon_sandbox.h"
#include "log_drive.h"
#include "mirvane_session.h"
#include "model_controller.h"
#include "request_hold.h"
#include "screen_waits.h"
#include "tool_process.h"

namespace tui::testing {

using Args = std::vector<std::string>;

inline const char* const kRefused = "Could not enter Maintenance Mode.";
inline const char* const kToolRefused = "ERROR:Could not enter Maintenance Mode.Operation aborted.";
inline const char* const kAddQuestion = "Do you want to add the drive to the array ? (Y/N)";
inline const char* const kExpandQuestion = "Do you really want to expand/convert";
inline const char* const kChanged = "The configuration has been changed by another program.";
inline const char* const kLogicalHint = "F4: Drive Information, F3: Load All, F5: Identify Drive, F10: Refresh";

// Controller 0 of firmware `profile` in strict mode, with disks 0 to
// `disks` - 1 on one SCSI channel and the drives `extra` names. The disks
// from `larger` on are larger, so that a drive made of one of them may be
// added to a drive of the others.
inline std::string Strict(const std::string& profile, int disks, const std::string& extra = "", int larger = -1)
{
    std::string devices;
    for (int i = 0; i < disks; ++i)
        devices += std::string(i ? ", " : "") + "{\"target\": " + std::to_string(i) +
                   (larger >= 0 && i >= larger ? ", \"capacity\": 3000000}" : "}");
    return R"({"controllers": [{"entry": 0, "strict": true, "profile": ")" + profile +
           R"(", "channels": [{"kind": 2, "devices": [)" + devices + "]}]" + extra + "}]}";
}

// Logical drive 0 on disk 0, the one a RAID-1 component is added to.
inline const std::string kBaseDrive = R"(, "logicalDrives": [{"number": 0, "name": "BASE", "members": [[0, 0]]}])";

// RAID-1 drive 0 of logical drives 0 and 1 on disks 0 and 1.
inline const std::string kMirror = R"(, "logicalDrives": [{"number": 0, "name": "BASE", "members": [[0, 0]]}, {"number": 1,
  "members": [[0, 1]]}], "mirrors": [{"drives": [0, 1]}])";

// Logical drives 0 to 2 on disks 0 to 2, free for an array.
inline const std::string kThreeDrives = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1,
  "members": [[0, 1]]}, {"number": 2, "members": [[0, 2]]}])";

// Host drives 10 to 12 on logical drives 0 to 2, numbered apart from the
// drives (control lines).
inline const std::vector<std::string> kThreeHostDrives = {"hostdrive 0 0 10 2048", "hostdrive 0 1 11 2048",
                                                          "hostdrive 0 2 12 2048"};

// A RAID 5 array over logical drives 0 to 2 on disks 0 to 2.
inline const std::string kRaid5 = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}], "arrays": [{"type": 5, "drives": [0, 1, 2]}])";

// The tool's create of a single-disk host drive on SCSI-A `target`.
inline Args ToolCreate(int target)
{
    return {"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-" + std::to_string(target), "-NAME:TOOL"};
}

class besideToolSession : public mirvaneSession {
protected:
    void TearDown() override
    {
        box.reset();
        mirvaneSession::TearDown();
    }
    // Mounts the scenario and starts dulm on it, reading events every second.
    void mountWithService(const std::string& scenario)
    {
        ASSERT_NO_FATAL_FAILURE(mount(scenario));
        box = std::make_unique<DaemonSandbox>();
        box->procRoot = sim->root();
        ASSERT_TRUE(box->start({"-l", "3", "-i", "1"}));
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    // The control lines `lines` written once the scenario is mounted, dulm
    // started on it and the console started with `args`.
    void startWithService(const std::vector<std::string>& lines, const std::string& scenario,
                          const std::string& args = "")
    {
        controls = lines;
        ASSERT_NO_FATAL_FAILURE(mountWithService(scenario));
        controls.clear();
        ASSERT_NO_FATAL_FAILURE(launch(args));
    }
    // Controller 0's drives read through the model: each logical drive as
    // its number and its disks' targets, marked "m" when it is a RAID-1
    // component, "a" when an array component and "h" when a private hot fix
    // drive, then each host drive.
    std::string drives()
    {
        ModelController model(*sim);
        const CController* c = model.controller();
        if (c == nullptr)
            return "(unread)";
        std::string text;
        for (int i = 0; i < c->logDrives.count; ++i) {
            const CLogDrive& d = c->logDrives[i];
            text += "L" + std::to_string(d.GetNumber()) + "(";
            for (int k = 0; k < d.disks.count; ++k)
                text += (k ? "," : "") + std::to_string(c->physDrives[d.disks[k]].GetTargetId());
            text += std::string(")") + (d.mirrorIndex >= 0 ? "m" : "") + (d.arrayIndex >= 0 ? "a" : "") +
                    (d.isPrivateHotFix ? "h" : "") + " ";
        }
        for (int i = 0; i < c->hostDrives.count; ++i)
            text += "H" + std::to_string(c->hostDrives[i].hostDriveNumber) + " ";
        return text;
    }
    // The requests with the key logged from line `from` of the log on.
    int countFrom(size_t from, const std::string& key) const
    {
        const std::vector<SimRecord> all = sim->records();
        int n = 0;
        for (size_t i = from; i < all.size(); ++i)
            n += carries(all[i], key);
        return n;
    }
    // From the start of the console to the " Log. Drive " menu of logical drive 0.
    void toBaseDriveMenu()
    {
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("BASE")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Log. Drive ")) << tmux->capture();
    }
    // From the start of the console to " Select Drive to be added " of
    // logical drive 0's Add RAID 1 Component.
    void toRaid1Candidates()
    {
        ASSERT_NO_FATAL_FAILURE(toBaseDriveMenu());
        tmux->sendKeys("a");
        ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
    }
    // The first candidate (disk SCSI-A 1) chosen and the question answered Y.
    void addFirstCandidate()
    {
        ASSERT_TRUE(tmux->waitFor("SCSI-A 1")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_NO_FATAL_FAILURE(dismiss(kAddQuestion, "y"));
    }
    // From the start of the console to " Select Array Drive ".
    void toArrayList()
    {
        ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        tmux->sendKeys("Down Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Array Drive ")) << tmux->capture();
    }
    // From the start of the console to the " Array Drive " menu of the first
    // drive whose list line shows `type`.
    void toArrayMenu(const std::string& type)
    {
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        ASSERT_TRUE(tmux->waitFor(type)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
    }
    // At the " Array Drive " menu of an array: Expand Array Drive, Add hard
    // disk to array with disk SCSI-A 3, and Y to the question.
    void addDisk3()
    {
        tmux->sendKeys("x");
        ASSERT_TRUE(tmux->waitFor(" Expand ")) << tmux->capture();
        tmux->sendKeys("a");
        ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("SCSI-A 3")) << tmux->capture();
        tmux->sendKeys("Space Enter");
        ASSERT_NO_FATAL_FAILURE(dismiss(kExpandQuestion, "y"));
        ASSERT_NO_FATAL_FAILURE(dismiss("merge the"));
    }
    // From the start of the console (in a pane of 40 rows) to Add RAID 1
    // Component's hot plug of a disk at SCSI-A ID 3 on logical drive 0, the
    // disk plugged in and the prompt to plug it in up.
    void toPluggedRaid1Disk()
    {
        tmux->resize(80, 40);
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_TRUE(tmux->waitFor("Plug in new disk (Hot Plug)")) << tmux->capture();
        tmux->sendKeys("End Enter");
        ASSERT_NO_FATAL_FAILURE(dismiss("Do you really want to do a Hot Plug?", "y"));
        ASSERT_TRUE(tmux->waitFor("Channel: SCSI-A  ID: 3 ")) << tmux->capture();
        tmux->sendKeys("Down Down Enter");
        ASSERT_TRUE(tmux->waitFor("Plug in the new disk at channel SCSI-A, ID 3.")) << tmux->capture();
        ASSERT_TRUE(sim->control("insert 0 0 3"));
    }
    // No error on the console's screen, nothing held and no change made
    // outside access.
    void expectNoFaultLeft()
    {
        EXPECT_FALSE(shows("Error")) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    }
    // The console back at the logical drive list, every access given back.
    void expectBackAtLogicalList()
    {
        ASSERT_TRUE(waitGone(" Select Drive to be added ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(kLogicalHint)) << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    }
    std::unique_ptr<DaemonSandbox> box;
};

}  // namespace tui::testing
