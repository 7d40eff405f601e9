// Steps the tests of one owner of a hot plug share (a local console and a
// second one, local or remote, at the same hot plug): the machine, the hot
// plug of SCSI-A ID 3 from the physical device list, and the first
// console's answer once the second has been refused.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim_mount.h"
#include "tmux_session.h"

namespace tui::testing {

// A SCSI channel with drive 0 on the disk at 0 and free disks at 1 and 2;
// strict, so that a change outside access is noted in the state file.
inline const std::string kOwnerMachine = R"({"controllers": [{"entry": 0, "strict": true, "channels": [
  {"kind": 2, "ownId": 7, "devices": [{"target": 0}, {"target": 1}, {"target": 2}]}],
 "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]}]}]})";

inline const std::string kPlugInId3 = "Plug in the new disk at channel SCSI-A, ID 3.";
inline const std::string kHotPlugInProgress = "Another program's hot plug or configuration change";
// A console's hot plug with LOCK: the hot plug and channel 0 held in the driver.
inline const std::string kHotPlugHeld = "0 hotplug\n0 driver channel 0\n";

// From the physical device list to the hot plug of SCSI-A ID 3 (after the
// free disks at 1 and 2): the text that comes, the plug-in prompt or the
// box in its place.
inline void HotPlugId3(tmuxSession& tmux, const std::string& expected)
{
    tmux.sendKeys("End");
    ASSERT_TRUE(tmux.waitFor("Plug in new disk (Hot Plug)")) << tmux.capture();
    tmux.sendKeys("Enter");
    ASSERT_TRUE(tmux.waitFor("Channel: SCSI-A  ID: 3 ")) << tmux.capture();
    tmux.sendKeys("Down Down Enter");
    ASSERT_TRUE(tmux.waitFor(expected)) << tmux.capture();
}

// At the plug-in prompt of SCSI-A ID 3: the disk is plugged in, Y, and Y to
// its use; it shows as an initialised disk, and nothing is held afterwards
// nor was anything changed outside access.
inline void PlugInAndUseId3(tmuxSession& tmux, SimMount& sim)
{
    ASSERT_TRUE(sim.control("insert 0 0 3"));
    tmux.sendKeys("y");
    ASSERT_TRUE(tmux.waitFor("Do you want to use this disk? (Y/N)")) << tmux.capture();
    tmux.sendKeys("y");
    ASSERT_TRUE(tmux.waitFor(" 3   0 i KZM     VIRTUAL DISK")) << tmux.capture();
    EXPECT_EQ(sim.readFileOnceItIs("kzmsim/state", ""), "") << "all given back, no change outside access";
}

}  // namespace tui::testing
