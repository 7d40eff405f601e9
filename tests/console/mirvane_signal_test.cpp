// mirvane ended by a signal, in tmux against the emulator: the signal
// closes the keyboard, the open dialogs leave by their ESC ways out (a
// question answered No, a hot plug ended, Maintenance Mode left), the
// terminal is given back as it was, and the console then ends the way the
// signal asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mirvane_session.h"

namespace tui::testing {
namespace {

// A signal and the exit status the pane's shell reports for it.
struct SignalCase {
    int signal;
    const char* exitLine;
};

const SignalCase kSignals[] = {
    {SIGTERM, "[exit 143]"},
    {SIGHUP, "[exit 129]"},
    {SIGINT, "[exit 130]"},
    {SIGQUIT, "[exit 131]"},
};

// A SCSI channel with drive 0 on the disk at 0 and a free ID 2 for the hot plug.
const std::string hotPlugMachine = R"({"controllers": [{"entry": 0, "channels": [
  {"kind": 2, "ownId": 7, "devices": [{"target": 0}, {"target": 1}]}],
 "logicalDrives": [{"number": 0, "members": [[0, 0]]}]}]})";

// Two new disks of 9000 and 8000 MB for a RAID 1 host drive, on a
// controller of the firmware profile.
std::string twoDisks(const std::string& profile)
{
    return R"({"controllers": [{"entry": 0, "profile": ")" + profile + R"(", "channels": [{"kind": 2, "devices": [
      {"target": 0, "capacity": 18432000}, {"target": 1, "capacity": 16384000}]}]}]})";
}

const char* const hotPlugBegin = "0x00000020";
const char* const hotPlugEnd = "0x00000021";
const char* const plugQuestion = "Plug in the new disk at channel SCSI-A, ID 2.";

class mirvaneSignalTest : public mirvaneSession {
protected:
    // The console at the plug-in question of a hot plug at SCSI-A, ID 2,
    // started with -LOCK on the mounted emulator.
    void toPlugQuestion()
    {
        ASSERT_NO_FATAL_FAILURE(launch("-LOCK"));
        ASSERT_NO_FATAL_FAILURE(toHotPlugTargets());
        ASSERT_TRUE(tmux->waitFor("Channel: SCSI-A  ID: 2 ")) << tmux->capture();
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(tmux->waitFor(plugQuestion)) << tmux->capture();
    }
    // The pane's terminal settings, read from outside; false when they cannot be.
    bool paneModes(termios& modes)
    {
        std::string path = tmux->display("#{pane_tty}");
        while (!path.empty() && path.back() == '\n')
            path.pop_back();
        const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool read = tcgetattr(fd, &modes) == 0;
        close(fd);
        return read;
    }
    // Whether the pane's terminal echoes and reads by lines.
    bool paneCooked()
    {
        termios modes{};
        return paneModes(modes) && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
    }
    // A tmux pane flag ("1" or "0").
    std::string paneFlag(const std::string& name)
    {
        std::string flag = tmux->display("#{" + name + "}");
        while (!flag.empty() && flag.back() == '\n')
            flag.pop_back();
        return flag;
    }
    // Sends the signal to the console, which must then end with the exit
    // status that names it, the terminal as the shell had it: echo and line
    // reading on, the main screen back, the cursor shown.
    void endBy(const SignalCase& c)
    {
        ASSERT_FALSE(paneCooked()) << "the console holds the terminal in its own modes";
        ASSERT_EQ(paneFlag("alternate_on"), "1");
        const pid_t pid = consolePid();
        ASSERT_NE(pid, 0);
        ASSERT_EQ(kill(pid, c.signal), 0);
        ASSERT_TRUE(tmux->waitExit()) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(c.exitLine)) << tmux->capture();
        EXPECT_TRUE(paneCooked());
        EXPECT_EQ(paneFlag("alternate_on"), "0");
        EXPECT_EQ(paneFlag("cursor_flag"), "1");
    }
};

// A signal at the plug-in question answers it No: the hot plug is ended and
// the driver's channel lock given back before the console ends by the signal.
TEST_F(mirvaneSignalTest, ASignalAtTheHotPlugQuestionEndsTheHotPlug)
{
    for (const SignalCase& c : kSignals) {
        SCOPED_TRACE(c.exitLine);
        ASSERT_NO_FATAL_FAILURE(mount(hotPlugMachine));
        ASSERT_NO_FATAL_FAILURE(toPlugQuestion());
        ASSERT_NE(sim->state().find("driver channel"), std::string::npos) << sim->state();
        ASSERT_NO_FATAL_FAILURE(endBy(c));
        const std::vector<std::string> keys = keysInOrder({hotPlugBegin, hotPlugEnd});
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), hotPlugEnd);
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
    }
}

// A terminal that goes away at the plug-in question (its hang-up, reads
// that fail) ends the hot plug the same way before the console ends.
TEST_F(mirvaneSignalTest, ATerminalGoneAtTheHotPlugQuestionEndsTheHotPlug)
{
    ASSERT_NO_FATAL_FAILURE(mount(hotPlugMachine));
    ASSERT_NO_FATAL_FAILURE(toPlugQuestion());
    const pid_t pid = consolePid();
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(dropTerminalAndWaitEnd(pid)) << "the console did not end";
    const std::vector<std::string> keys = keysInOrder({hotPlugBegin, hotPlugEnd});
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), hotPlugEnd);
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
}

// The next console on the same controller begins a hot plug again.
TEST_F(mirvaneSignalTest, TheNextConsoleBeginsAHotPlugAfterOneEndedBySignal)
{
    ASSERT_NO_FATAL_FAILURE(mount(hotPlugMachine));
    ASSERT_NO_FATAL_FAILURE(toPlugQuestion());
    ASSERT_NO_FATAL_FAILURE(endBy(kSignals[0]));
    // The question shows only after the controller took the begin.
    ASSERT_NO_FATAL_FAILURE(toPlugQuestion());
    tmux->sendKeys("n");
    ASSERT_TRUE(waitGone(plugQuestion)) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
}

// A creation's hold on the configuration: the firmware of the profile, and
// what the emulator's state shows while the creation holds it.
struct CreationCase {
    const char* profile;
    const char* held;
    const char* leave;  // the request that gives it back
    SignalCase signal;
};

// A signal at the capacity question of a RAID 1 creation, which holds the
// configuration (Maintenance Mode on older firmware, the lock of every host
// drive on newer): the question takes its ESC answer (the whole capacity),
// the mirror is made whole, the hold is given back, and the console ends by
// the signal.
TEST_F(mirvaneSignalTest, ASignalInACreationGivesBackItsHoldWithTheDriveWhole)
{
    const CreationCase cases[] = {
        {"old", "0 maintenance", "0x0000000D", kSignals[0]},
        {"new", "0 lock all", "0x00000073", kSignals[1]},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_NO_FATAL_FAILURE(start("", twoDisks(c.profile)));
        ASSERT_NO_FATAL_FAILURE(toHostDriveList(false));
        ASSERT_TRUE(tmux->waitFor("   Create new Host Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("SPACE: Select/deselect drive, ENTER: End selection")) << tmux->capture();
        tmux->sendKeys("Space Down Space");
        ASSERT_TRUE(tmux->waitFor("* SCSI-A 1 ")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
        tmux->sendKeys("1");
        dismiss("Do you want to create a Host Drive from the selected disk(s) ?", "y");
        ASSERT_TRUE(tmux->waitFor("Used Capacity per Drive (1..8000 MB): 8000")) << tmux->capture();
        ASSERT_NE(sim->state().find(c.held), std::string::npos) << sim->state();
        ASSERT_NO_FATAL_FAILURE(endBy(c.signal));
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "");
        // The mirror was made (its component attached) before the hold was given back.
        const std::vector<std::string> keys = keysInOrder({"0x00000010", c.leave});
        const auto attach = std::find(keys.begin(), keys.end(), "0x00000010");
        ASSERT_NE(attach, keys.end());
        EXPECT_NE(std::find(attach, keys.end(), c.leave), keys.end());
    }
}

// A statistics window polls for keys between its samples: a signal ends it
// and the console with it.
TEST_F(mirvaneSignalTest, ASignalEndsAStatisticsWindow)
{
    ASSERT_NO_FATAL_FAILURE(start("-QUENTRAX"));
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    tmux->sendKeys("t");
    ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Samples: ")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(endBy(kSignals[2]));
}

}  // namespace
}  // namespace tui::testing
