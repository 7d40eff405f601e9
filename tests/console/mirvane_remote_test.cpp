// mirvane logging in to a remote machine: the real dulm runs in namespaces
// of the test's own (DaemonSandbox) against the emulator, and the console's
// tmux pane enters them with nsenter. No address outside loopback is used.
#include <crypt.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "daemon_sandbox.h"
#include "hot_plug_owner_steps.h"
#include "mirvane_session.h"

namespace tui::testing {
namespace {

std::string hashOf(const char* password)
{
    crypt_data data{};
    return crypt_r(password, "$6$mirvanetest$", &data);
}

const char* const lostConnection = "The connection to the remote machine has been lost.";

class mirvaneRemoteTest : public mirvaneSession {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mount(scenario));
        box = std::make_unique<DaemonSandbox>();
        if (!serviceConfig.empty())
            box->config = serviceConfig;
        box->hosts = "127.0.0.1 localhost raidhost.example.com\n127.0.1.1 raidhost\n";
        box->shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
        box->procRoot = sim->root();
        ASSERT_TRUE(box->start());
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    void TearDown() override
    {
        tmux.reset();
        box.reset();  // the service lets go of the emulator before it is unmounted
        mirvaneSession::TearDown();
    }
    // The console in the sandbox's network and mount namespaces.
    void startConsole(const std::string& args = "")
    {
        commandPrefix = "nsenter -t " + std::to_string(box->namespaceHolder()) + " -n -m --";
        ASSERT_NO_FATAL_FAILURE(launch(args));
    }
    // The remote interface and the machine's name.
    void askFor(const std::string& machine)
    {
        ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(tmux->waitFor("Name/Address:")) << tmux->capture();
        tmux->sendKeys({"-l " + tmuxSession::quote(machine), "Enter"});
    }
    // The login dialog filled in; its title is checked first.
    void login(const std::string& title, const std::string& user, const std::string& password)
    {
        ASSERT_TRUE(tmux->waitFor(title)) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("Name:")) << tmux->capture();
        tmux->sendKeys({"-l " + user, "Enter"});
        ASSERT_TRUE(tmux->waitFor("Password:")) << tmux->capture();
        tmux->sendKeys("-l " + password);
        ASSERT_TRUE(tmux->waitFor("Password: " + std::string(password.size(), '*'))) << tmux->capture();
        EXPECT_FALSE(shows(password));
        tmux->sendKeys("Enter");
    }
    // Answers a question that must come.
    void answer(const std::string& question, const char* key)
    {
        ASSERT_TRUE(tmux->waitFor(question, 15000)) << tmux->capture();
        tmux->sendKeys(key);
    }
    void quit()
    {
        answer("Do you really want to quit ? (Y/N)", "y");
        ASSERT_TRUE(tmux->waitExit()) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("[exit 0]")) << tmux->capture();
    }

    // Two disks, each a logical drive carrying one host drive; `more` adds
    // members to the controller's record.
    void withHostDrives(const std::string& more = "")
    {
        scenario = R"({"controllers": [{"entry": 0,
          "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}],
          "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]},
                            {"number": 1, "type": 0, "name": "DISK_1", "members": [[0, 1]]}])" +
                   more + "}]}";
        controls = {"hostdrive 0 0 0 1048576", "hostdrive 0 1 1 1048576"};
    }
    // Logged in as admin to 127.0.0.1, the first controller opened in Express
    // or Advanced Setup, as the console chooses.
    void toRemoteSetup(const std::string& args = "")
    {
        startConsole(args);
        askFor("127.0.0.1");
        login(" 127.0.0.1 login ", "admin", "secret");
        ASSERT_TRUE(tmux->waitFor(" Select Controller ", 15000)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitForAny({" Express Setup ", " Advanced Setup "}, configurationReadMs)) << tmux->capture();
    }
    // toRemoteSetup, then on to Advanced Setup.
    void toRemoteAdvancedSetup()
    {
        ASSERT_NO_FATAL_FAILURE(toRemoteSetup());
        if (shows("─ Express Setup ─")) {  // the title, not the F4 hint
            tmux->sendKeys("4");
            ASSERT_TRUE(tmux->waitFor("─ Advanced Setup ─")) << tmux->capture();
        }
    }
    // Logged in as admin to 127.0.0.1, the first controller's host drive list up.
    void toRemoteHostDriveList(const std::string& args = "")
    {
        ASSERT_NO_FATAL_FAILURE(toRemoteSetup(args));
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("   1   HOST_1 ")) << tmux->capture();
    }

    std::string scenario;       // the emulator's scenario ("" the default)
    std::string serviceConfig;  // the service's configuration file ("" the sandbox's)
    std::unique_ptr<DaemonSandbox> box;
};

TEST_F(mirvaneRemoteTest, AGoodLoginReachesTheRemoteControllers)
{
    startConsole();
    askFor("raidhost.example.com");
    login(" raidhost login ", "admin", "secret");
    ASSERT_TRUE(tmux->waitFor(" Select Controller ", 15000)) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor(" 0   KZM8530RZ")) << tmux->capture();
    EXPECT_TRUE(box->waitForRecord("User admin logged in from 127.0.0.1.")) << box->standardError();
    tmux->sendKeys("Enter");
    // The machine name is cut so that the status line fills the 80 columns.
    ASSERT_TRUE(tmux->waitFor("[PCI 2/1]: KZM8530RZ on raid.., RAM: 64 MB SDRAM/ECC")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(tmux->waitFor(" Select Controller ")) << tmux->capture();
    tmux->sendKeys("Escape");
    quit();
}

TEST_F(mirvaneRemoteTest, AWrongPasswordEndsWithTheQuitQuestion)
{
    startConsole();
    askFor("127.0.0.1");
    login(" 127.0.0.1 login ", "admin", "wrong");
    answer("Login failed.", "n");
    answer("Remote connection failed.", "n");
    answer("Could not connect to remote computer or", "x");
    quit();
}

TEST_F(mirvaneRemoteTest, AnUnknownMachineIsNotFound)
{
    startConsole();
    askFor("nohost.invalid");
    answer("No machines found!", "y");
    ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
    tmux->sendKeys("Escape");
    quit();
}

// A remote console at the hot plug where a local console waits at its
// plug-in prompt (strict emulator): the service's session does not own the
// controller's access, so the remote console is refused in words and
// nothing of the local hot plug ends; the local console's Y then goes on.
class mirvaneRemoteHotPlugTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        scenario = kOwnerMachine;
        mirvaneRemoteTest::SetUp();
    }
    void TearDown() override
    {
        local.reset();
        mirvaneRemoteTest::TearDown();
    }
    std::unique_ptr<tmuxSession> local;  // the local console while the remote one runs
};

TEST_F(mirvaneRemoteHotPlugTest, ARemoteConsoleIsRefusedAtALocalConsolesHotPlug)
{
    ASSERT_NO_FATAL_FAILURE(launch("-LOCK"));
    tmux->resize(80, 40);
    ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(HotPlugId3(*tmux, kPlugInId3));
    ASSERT_EQ(sim->readFileOnceItIs("kzmsim/state", kHotPlugHeld), kHotPlugHeld);
    local = std::move(tmux);

    // Without LOCK its hot plug begins with the controller's request (0x20), which the service refuses.
    ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
    tmux->resize(80, 40);
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(HotPlugId3(*tmux, kHotPlugInProgress));
    ASSERT_NO_FATAL_FAILURE(dismiss(kHotPlugInProgress, "n"));
    ASSERT_TRUE(tmux->waitFor(" Select Physical Drive ")) << tmux->capture();
    EXPECT_EQ(sim->state(), kHotPlugHeld) << "the local console keeps its hot plug and channel lock";
    EXPECT_EQ(ioctlCount("0x00000020"), 1) << "the remote console began nothing";
    EXPECT_EQ(ioctlCount("0x00000021"), 0) << "and ended nothing";

    tmux = std::move(local);
    ASSERT_NO_FATAL_FAILURE(PlugInAndUseId3(*tmux, *sim));
}

// A read-only login: the service refuses each change with its read-only
// status, and the console says so (not that another program holds the
// controller), in administrator mode too, where a refused access would
// otherwise offer to finish Maintenance Mode. The controller also holds an
// enclosure configuration.
class mirvaneReadOnlyTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        withHostDrives(R"(, "enclosureConfigs": [{"vendor": "KZM", "name": "SHELF", "slots": [[0, 1, 0]]}])");
        controls.push_back("enclslots 0 4");
        serviceConfig = "user admin access readonly\n";
        mirvaneRemoteTest::SetUp();
    }
};

const char* const readOnlyMessage = "Remote access in read-only mode. Function not supported.";

TEST_F(mirvaneReadOnlyTest, RemovingAHostDriveShowsTheReadOnlyMessage)
{
    for (const char* args : {"", "-QUENTRAX"}) {
        SCOPED_TRACE(*args ? args : "not administrator");
        ASSERT_NO_FATAL_FAILURE(toRemoteHostDriveList(args));
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(tmux->waitFor(" Host Drive ")) << tmux->capture();
        tmux->sendKeys("r");
        dismiss("Do you really want to remove", "y");
        ASSERT_TRUE(tmux->waitFor(readOnlyMessage)) << tmux->capture();
        const std::string pane = stillPane();
        EXPECT_EQ(pane.find("Maintenance Mode"), std::string::npos) << pane;
        dismiss(readOnlyMessage);
        ASSERT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
        EXPECT_TRUE(shows("   1   HOST_1 ")) << tmux->capture();
        EXPECT_EQ(ioctlCount("0x0000000F"), 0) << "no drive deletion reached the controller";
        tmux.reset();
    }
}

// Keys sent, then the text they must bring up.
struct Step {
    const char* keys;
    const char* shown;
};

// Changes asked for from Advanced Setup that the service refuses: the
// read-only message shows in place of the change's own failure, and what
// the controller holds is still offered once it is dismissed.
TEST_F(mirvaneReadOnlyTest, RefusedChangesShowTheReadOnlyMessage)
{
    const struct {
        const char* what;
        std::vector<Step> toRefusal;  // from Advanced Setup to the refused request
        std::vector<Step> after;      // once the message is dismissed
        const char* request;          // the IOCTL key that reaches no controller
    } rows[] = {
        {"plug in new disk",
         {{"Down Enter", " Select Physical Drive "},
          {"End", "Plug in new disk (Hot Plug)"},
          {"Enter", " Select Target ID "},
          {"Enter", readOnlyMessage}},
         {{"Enter", " Select Target ID "}},
         "0x00000020"},
        {"remove enclosure configurations",
         {{"c", " Configure Controller "},
          {"r", " Remove Configuration "},
          {"s", "WARNING: All Enclosure Configurations"},
          {"y", readOnlyMessage}},
         {{"n", " 0   KZM           SHELF         Configured"}},
         "0x00020025"},
    };
    const auto walk = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            tmux->sendKeys(step.keys);
            ASSERT_TRUE(tmux->waitFor(step.shown)) << tmux->capture();
        }
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
        ASSERT_NO_FATAL_FAILURE(walk(row.toRefusal));
        const std::string pane = stillPane();
        EXPECT_EQ(pane.find("Error"), std::string::npos) << pane;
        dismiss(readOnlyMessage);
        ASSERT_NO_FATAL_FAILURE(walk(row.after));
        EXPECT_EQ(ioctlCount(row.request), 0) << "the request reached the controller";
        tmux.reset();
    }
}

// A read-only login making a logical drive of a disk not yet initialised:
// the initialisation is refused, and the console says why (not that the
// disk or its cables failed).
class mirvaneReadOnlyDiskTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        scenario = R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "devices": [
            {"target": 0, "product": "NEW DISK", "initialised": false, "diskFormat": 0}]}]}]})";
        serviceConfig = "user admin access readonly\n";
        mirvaneRemoteTest::SetUp();
    }
};

TEST_F(mirvaneReadOnlyDiskTest, InitialisingADiskShowsTheReadOnlyMessage)
{
    ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
    tmux->sendKeys("Down Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Logical Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("   Create new Logical Drive")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("NEW DISK")) << tmux->capture();
    tmux->sendKeys("Space");
    stillPane();  // the disk marked before ENTER ends the choice
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("Remote access in read-only mode. Function not supported.")) << tmux->capture();
    EXPECT_FALSE(shows("Logical Drive Creation Failure")) << tmux->capture();
    EXPECT_EQ(ioctlCount("0x20000002"), 0) << "no initialisation reached the controller";
}

// Two host drives, the service beside the emulator.
class mirvaneHostDrivesTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        withHostDrives();
        mirvaneRemoteTest::SetUp();
    }
};

// A controller status shows the same words through the service as locally:
// here 0x0010, which in the errno class would read as the busy text.
TEST_F(mirvaneHostDrivesTest, AControllerStatusReadsAsLocally)
{
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        startConsole();
        if (remote) {
            askFor("127.0.0.1");
            login(" 127.0.0.1 login ", "admin", "secret");
        } else {
            ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
            tmux->sendKeys("Enter");
        }
        ASSERT_TRUE(tmux->waitFor(" Select Controller ", 15000)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Express Setup ", configurationReadMs)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("   1   HOST_1 ")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Change Drive Name")) << tmux->capture();
        // The host drive table write that the new name needs is refused.
        ASSERT_TRUE(sim->control("status 0 0x10010003 0x0010"));
        tmux->sendKeys("c");
        ASSERT_TRUE(tmux->waitFor("Name: HOST_0")) << tmux->capture();
        typeInput("DATA");
        ASSERT_TRUE(tmux->waitFor("Error: Controller returned error code")) << tmux->capture();
        const std::string pane = stillPane();
        EXPECT_NE(pane.find("0x0010 (DATA_PROTECT) !"), std::string::npos) << pane;
        EXPECT_EQ(pane.find("busy"), std::string::npos) << pane;
        dismiss("Error: Controller returned error code");
        ASSERT_TRUE(tmux->waitFor("   0   HOST_0 ")) << tmux->capture();
        tmux.reset();
    }
}

// The service stops under the console: the read that finds it gone says so
// in words (no code), and every screen is left for the choice of interface,
// where the console can be quit.
using mirvaneLostServiceTest = mirvaneHostDrivesTest;

TEST_F(mirvaneLostServiceTest, TheLossIsSaidAndTheChoiceOfInterfaceComesBack)
{
    const struct {
        const char* what;
        const char* toScreen;  // keys from Advanced Setup to the screen, or null
        const char* shown;     // what that screen shows
        const char* keys;      // the keys whose read finds the service gone
    } rows[] = {
        {"host drive list refreshed", "Down Down Down Down Enter", "   1   HOST_1 ", "F10"},
        {"logical drive list opened", nullptr, nullptr, "Down Down Enter"},
        {"logical drive list refreshed", "Down Down Enter", "   0   DISK_0 ", "F10"},
    };
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!first) {  // the case before stopped the service: a new one, on a new emulator
            TearDown();
            ASSERT_NO_FATAL_FAILURE(SetUp());
        }
        first = false;
        ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
        if (row.toScreen) {
            tmux->sendKeys(row.toScreen);
            ASSERT_TRUE(tmux->waitFor(row.shown)) << tmux->capture();
        }
        ASSERT_TRUE(box->signalService(SIGTERM));
        ASSERT_EQ(box->serviceExit(std::chrono::seconds(30)), 0) << box->standardError();
        tmux->sendKeys(row.keys);
        ASSERT_TRUE(tmux->waitFor(lostConnection)) << tmux->capture();
        EXPECT_FALSE(shows("Error: Return code")) << tmux->capture();
        dismiss(lostConnection);
        ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
        EXPECT_FALSE(shows(" Select Controller ")) << tmux->capture();
        tmux->sendKeys("Escape");
        quit();
    }
}

// A controller whose configuration pages go through the flash: a settings
// save through the service takes the flash round the commit asks for
// (status 0xFFF4) and succeeds, as it does locally.
class mirvanePagesToFlashTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        scenario = R"({"controllers": [{"entry": 0, "profile": "new", "pagesToFlash": true}]})";
        mirvaneRemoteTest::SetUp();
    }
};

TEST_F(mirvanePagesToFlashTest, ARemoteSettingsSaveIsCommittedThroughTheFlash)
{
    ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor(" Configure Controller ")) << tmux->capture();
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor(" Controller Settings ")) << tmux->capture();
    tmux->sendKeys({"w", "Down", "Enter"});
    ASSERT_TRUE(waitLine("BIOS Warning Level", "(Fatal errors)")) << tmux->capture();
    tmux->sendKeys("Escape");
    answer("Do you want to save the changes ? (Y/N)", "y");
    ASSERT_TRUE(waitGone(" Controller Settings ")) << tmux->capture();
    const std::string pane = stillPane();
    EXPECT_EQ(pane.find("Error"), std::string::npos) << pane;
    EXPECT_NE(pane.find(" Configure Controller "), std::string::npos) << pane;
    EXPECT_EQ(countKey("0x0000002E"), 1) << "the page committed through a flash session";
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor(" Controller Settings ")) << tmux->capture();
    EXPECT_TRUE(waitLine("BIOS Warning Level", "(Fatal errors)")) << tmux->capture();
}

// A remote console killed (SIGKILL, so that it gives nothing back itself)
// at the capacity question of a host drive creation, inside the access the
// creation took: Maintenance Mode on firmware below level 23, the lock of
// the whole configuration from there on. The service gives it back.
class mirvaneKilledConsoleTest : public mirvaneRemoteTest {
protected:
    void SetUp() override {}  // each case mounts its own firmware
    void startWith(const std::string& profile)
    {
        TearDown();
        scenario = R"({"controllers": [{"entry": 0, "profile": ")" + profile +
                   R"(", "channels": [{"kind": 2, "devices": [
            {"target": 0, "capacity": 2048000, "initialised": false},
            {"target": 1, "capacity": 2048000, "initialised": false},
            {"target": 2, "capacity": 2048000, "initialised": false}]}]}]})";
        mirvaneRemoteTest::SetUp();
    }
    // The console's own process in the pane.
    pid_t consolePid()
    {
        const long pane = std::atol(tmux->display("#{pane_pid}").c_str());
        long parent = 0;
        std::string name;
        if (paneDetail::processParent(std::to_string(pane), parent, name) && name == "mirvane")
            return static_cast<pid_t>(pane);
        for (const auto& [pid, program] : paneDetail::descendants(pane))
            if (program == "mirvane")
                return static_cast<pid_t>(std::atol(pid.c_str()));
        return -1;
    }
};

TEST_F(mirvaneKilledConsoleTest, TheServiceGivesBackTheAccessOfAKilledCreation)
{
    const struct {
        const char* profile;
        const char* held;  // the state line of the creation's access
        const char* given; // the service's record of its give-back
    } cases[] = {
        {"old", "0 maintenance\n", "Gave back Maintenance Mode on controller 0 for the ending session of user admin."},
        {"new", "0 lock all\n",
         "Gave back the lock of the whole configuration on controller 0 for the ending session of user admin."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_NO_FATAL_FAILURE(startWith(c.profile));
        ASSERT_NO_FATAL_FAILURE(toRemoteSetup());
        // Configure Host Drives: first in Express Setup, fifth in Advanced Setup.
        tmux->sendKeys(shows("─ Express Setup ─") ? "Enter" : "Down Down Down Down Enter");
        ASSERT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("   Create new Host Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("SPACE: Select/deselect drive, ENTER: End selection")) << tmux->capture();
        for (int k = 0; k < 3; ++k)
            tmux->sendKeys("Space Down");
        stillPane();  // the disks marked before ENTER ends the choice
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
        tmux->sendKeys("5");
        answer("Do you want to create a Host Drive from the selected disk(s) ?", "y");
        ASSERT_TRUE(tmux->waitFor("Used Capacity per Drive (1..", configurationReadMs)) << tmux->capture();
        const std::string held = sim->state();
        ASSERT_NE(held.find(c.held), std::string::npos) << held;

        const pid_t console = consolePid();
        ASSERT_GT(console, 0);
        ASSERT_EQ(0, kill(console, SIGKILL));
        EXPECT_TRUE(box->waitForRecord("Session of user admin terminated.")) << box->standardError();
        EXPECT_TRUE(box->waitForRecord(c.given));
        EXPECT_TRUE(sim->waitForState([](const std::string& s) {
            return s.find("maintenance") == std::string::npos && s.find("lock") == std::string::npos;
        })) << sim->state();
    }
}

// A disk change bracket whose close the controller refused is stale for a
// remote console as well: its next change, whose begin the controller
// refuses through the service's session, closes it, begins anew and goes
// on. Strict, so that a change outside access would show.
class mirvaneRemoteBracketTest : public mirvaneRemoteTest {
protected:
    void SetUp() override
    {
        scenario = R"({"controllers": [{"entry": 0, "strict": true, "profile": "new",
          "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1, "capacity": 3000000}]}],
          "logicalDrives": [{"number": 0, "name": "BASE", "members": [[0, 0]]}]}]})";
        mirvaneRemoteTest::SetUp();
    }
    // From the logical drive list to " Select Drive to be added " of BASE.
    void toCandidates()
    {
        ASSERT_TRUE(tmux->waitFor("BASE")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Log. Drive ")) << tmux->capture();
        tmux->sendKeys("a");
        ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
    }
};

TEST_F(mirvaneRemoteBracketTest, TheNextChangeClosesABracketNoProgramHolds)
{
    ASSERT_NO_FATAL_FAILURE(toRemoteAdvancedSetup());
    tmux->sendKeys("Down Down Enter");
    // The bracket opens once the drive is chosen; the drive's access is then
    // refused, and so is the bracket's close: nothing is made.
    ASSERT_TRUE(sim->control("status 0 0x72 6"));
    ASSERT_TRUE(sim->control("status 0 0x20027 6"));
    ASSERT_NO_FATAL_FAILURE(toCandidates());
    ASSERT_TRUE(tmux->waitFor("SCSI-A 1")) << tmux->capture();
    tmux->sendKeys("Enter");
    answer("Do you want to add the drive to the array ? (Y/N)", "y");
    answer("Could not enter Maintenance Mode.", "Enter");
    ASSERT_TRUE(waitGone(" Select Drive to be added ")) << tmux->capture();
    ASSERT_TRUE(waitKeyCount("0x00020027", 1));
    EXPECT_EQ(sim->state(), "0 diskchange\n") << "the controller keeps the bracket";

    ASSERT_NO_FATAL_FAILURE(toCandidates());
    ASSERT_TRUE(tmux->waitFor("SCSI-A 1")) << tmux->capture();
    tmux->sendKeys("Enter");
    answer("Do you want to add the drive to the array ? (Y/N)", "y");
    ASSERT_TRUE(waitGone(" Select Drive to be added ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("RAID-1")) << tmux->capture();
    EXPECT_FALSE(shows("Could not enter Maintenance Mode.")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(ioctlCount("0x00020026"), 3) << "the second begin refused, then begun anew";
    EXPECT_EQ(ioctlCount("0x00020027"), 3);
}

// Without a service: a network of the pane's own, where nothing listens.
class mirvaneNoServiceTest : public mirvaneSession {};

TEST_F(mirvaneNoServiceTest, TheConnectionFails)
{
    commandPrefix = "unshare -n --";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
    tmux->sendKeys("Down Enter");
    ASSERT_TRUE(tmux->waitFor("Name/Address:")) << tmux->capture();
    tmux->sendKeys({"-l 127.0.0.1", "Enter"});
    ASSERT_TRUE(tmux->waitFor(" 127.0.0.1 login ")) << tmux->capture();
    tmux->sendKeys({"-l admin", "Enter"});
    ASSERT_TRUE(tmux->waitFor("Password:")) << tmux->capture();
    tmux->sendKeys({"-l secret", "Enter"});
    ASSERT_TRUE(tmux->waitFor("Login failed.", 15000)) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(quitAfterFailedLogin());
}

}  // namespace
}  // namespace tui::testing
