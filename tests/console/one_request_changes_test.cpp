// Console changes sent in one request (a drive's name, a host drive's
// attributes, a merge of host drives) on a strict controller, dulm beside:
// each is a change of the configuration, written under the drive's access
// (the emulator notes no fault), and the access is given back.
#include "array_create_steps.h"
#include "beside_tool_session.h"

namespace tui::testing {
namespace {

// A RAID 5 over logical drives 0 to 2 (its host drive 0), a RAID-1 drive of
// logical drives 3 and 4, and logical drive 5 "BASE" (its host drives 5
// and 6).
const std::string kDrives = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}, {"number": 3, "members": [[0, 3]]}, {"number": 4, "members":
  [[0, 4]]}, {"number": 5, "name": "BASE", "members": [[0, 5]]}], "arrays": [{"type": 5, "drives": [0, 1, 2]}],
  "mirrors": [{"drives": [3, 4]}])";

enum class Menu { hostDrive, array, raid1, logical };

struct OneRequestChange {
    const char* name;
    Menu menu;
    const char* key;       // the key that chooses the change in the drive's menu
    const char* question;  // answered Y, or nullptr
    const char* name8;     // the new name typed, or nullptr
    const char* request;   // the change's IOCTL key
};

const OneRequestChange kChanges[] = {
    {"HostDriveName", Menu::hostDrive, "c", nullptr, "NEWNAME", "0x10010003"},
    {"WriteProtection", Menu::hostDrive, "F9", "Do you want to set the Host Drive to 'write protected'?", nullptr,
     "0x10010003"},
    {"Merge", Menu::hostDrive, "g", "Warning!  This operation could result in data loss.", nullptr, "0x10010003"},
    {"ArrayName", Menu::array, "c", nullptr, "NEWNAME", "0x10000013"},
    {"Raid1Name", Menu::raid1, "c", nullptr, "NEWNAME", "0x00000008"},
    {"LogicalName", Menu::logical, "c", nullptr, "NEWNAME", "0x8000000F"},
};

class oneRequestChangeTest : public besideToolSession, public ::testing::WithParamInterface<OneRequestChange> {
protected:
    // From the start of the console to the menu of the drive the case changes.
    void toMenu(Menu menu)
    {
        switch (menu) {
        case Menu::hostDrive:
            ASSERT_NO_FATAL_FAILURE(toHostDriveList(true));
            ASSERT_TRUE(tmux->waitFor("   5   HOST_5 ")) << tmux->capture();
            tmux->sendKeys("Down Enter");
            ASSERT_TRUE(tmux->waitFor("Change Drive Name")) << tmux->capture();
            break;
        case Menu::logical:
            ASSERT_NO_FATAL_FAILURE(toBaseDriveMenu());
            break;
        case Menu::array:
        case Menu::raid1:
            ASSERT_NO_FATAL_FAILURE(toArrayList());
            ASSERT_TRUE(tmux->waitFor(menu == Menu::array ? "RAID-5" : "RAID-1")) << tmux->capture();
            if (menu == Menu::raid1)
                tmux->sendKeys("Down");
            tmux->sendKeys("Enter");
            ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
            break;
        }
    }

    // The console started beside the service on the case's controller, up
    // to the menu of the drive the case changes.
    void toCaseMenu(const OneRequestChange& k)
    {
        const std::vector<std::string> hostDrives = {"hostdrive 0 0 0 2048", "hostdrive 0 5 5 1024",
                                                     "hostdrive 0 5 6 1024"};
        ASSERT_NO_FATAL_FAILURE(startWithService(hostDrives, Strict("new", 6, kDrives)));
        ASSERT_NO_FATAL_FAILURE(toMenu(k.menu));
    }

    // The case's change chosen: its key, its question answered Y, its new
    // name typed.
    void chooseCase(const OneRequestChange& k)
    {
        tmux->sendKeys(k.key);
        if (k.question != nullptr) {
            ASSERT_NO_FATAL_FAILURE(dismiss(k.question, "y"));
        }
        if (k.name8 != nullptr) {
            ASSERT_TRUE(tmux->waitFor("Name: ")) << tmux->capture();
            typeInput(k.name8);
        }
    }
};

// Another program renames the drive the case changes under its own access:
// host drive 5, array 0, the RAID-1 drive's first component (whose name its
// line shows), logical drive 0.
void RenameByAnotherProgram(SimMount& sim, Menu menu)
{
    ModelController model(sim);
    CController* c = model.controller();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->EnterDriveMaintenance(-1), 1);
    int renamed = 0;
    switch (menu) {
    case Menu::hostDrive:
        renamed = c->hostDrives[c->FindHostDrive(5)].SetName("OTHER");
        break;
    case Menu::array:
        renamed = c->arrayDrives[c->FindArrayDrive(0)].SetName("OTHER");
        break;
    case Menu::raid1:
        renamed = c->logDrives[c->FindLogicalDrive(3)].SetName("OTHER");
        break;
    case Menu::logical:
        renamed = c->logDrives[c->FindLogicalDrive(0)].SetName("OTHER");
        break;
    }
    c->LeaveDriveMaintenance(-1);
    ASSERT_EQ(renamed, 1);
}

TEST_P(oneRequestChangeTest, IsWrittenUnderTheDrivesAccess)
{
    const OneRequestChange& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(toCaseMenu(k));
    ASSERT_NO_FATAL_FAILURE(chooseCase(k));
    ASSERT_TRUE(waitKeyCount(k.request, 1));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_FALSE(shows("Error")) << tmux->capture();
    EXPECT_FALSE(shows("Could not enter")) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
}

// The drive the case changes, renamed by another program while the
// console's menu is up: under its access the console reads it again, finds
// it no longer the drive the list showed, sends nothing and says why.
TEST_P(oneRequestChangeTest, IsNotSentToADriveAnotherProgramChanged)
{
    const OneRequestChange& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(toCaseMenu(k));
    ASSERT_NO_FATAL_FAILURE(RenameByAnotherProgram(*sim, k.menu));
    const size_t mark = sim->records().size();
    ASSERT_NO_FATAL_FAILURE(chooseCase(k));
    ASSERT_NO_FATAL_FAILURE(dismiss(kChanged));
    EXPECT_EQ(countFrom(mark, k.request), 0) << "nothing sent";
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
}

// Add RAID 1 Component through its hot plug line: the disk plugged in at
// SCSI-A ID 3 becomes a logical drive named after its place, PD_A003, and
// the RAID-1 drive's second component; the name is written under access
// like every other step.
TEST_F(oneRequestChangeTest, HotPluggedDiskIsNamedUnderAccess)
{
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 1, kBaseDrive)));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(toPluggedRaid1Disk());
    tmux->sendKeys("y");
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to use this disk? (Y/N)", "y"));
    ASSERT_TRUE(waitKeyCount("0x8000000F", 1));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    expectNoFaultLeft();
    EXPECT_EQ(drives(), "L0(0)m L1(3)m ");
}

// Create new Array Drive with a destructive build on firmware before level
// 30 makes the new array's host drive a private cluster drive once the
// array is made: that table write is under the host drive's access too.
TEST_F(oneRequestChangeTest, DestructiveArraysClusterTypeIsWrittenUnderAccess)
{
    ASSERT_NO_FATAL_FAILURE(startWithService(kThreeHostDrives, Strict("middle", 3, kThreeDrives), "-DESTRUCTIVE"));
    ASSERT_NO_FATAL_FAILURE(toArrayList());
    ASSERT_TRUE(tmux->waitFor("   Create new Array Drive")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_NO_FATAL_FAILURE(ChooseRaid5OfFirstThree(*tmux));
    ASSERT_NO_FATAL_FAILURE(dismiss(" Choose Build Type ", "Down Enter"));
    ASSERT_NO_FATAL_FAILURE(dismiss("If you reset the system during the Destructive Build"));
    ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to create a Array Drive", "y"));
    ASSERT_NO_FATAL_FAILURE(dismiss("Drive Size (", "Enter"));
    ASSERT_TRUE(waitGone("Please wait")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    expectNoFaultLeft();
}

// Parity Verify and Parity Recalculate of a RAID 5: the start of each (and
// the record the recalculation writes first) and the verify's abort (when
// the verify still runs at the key) are changes of the array, sent under
// its access; the progress queries are reads.
TEST_F(oneRequestChangeTest, ParityStartsAreSentUnderTheArraysAccess)
{
    const struct {
        const char* title;
        const char* args;
        const char* key;
        const char* question;
        const char* leave;  // the key that leaves the progress window
    } cases[] = {
        {"verify, aborted", "", "i", nullptr, "a"},
        {"recalculate", "-RECALCULATE", "p", "recalculate the parity ? (Y/N)", "Escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(startWithService({"hostdrive 0 0 0 2048"}, Strict("new", 3, kRaid5), c.args));
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        ASSERT_TRUE(tmux->waitFor("RAID-5")) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("Build/Rebuild Progress")) << tmux->capture();
        tmux->sendKeys(c.key);
        if (c.question != nullptr) {
            ASSERT_NO_FATAL_FAILURE(dismiss(c.question, "y"));
        }
        // Started, and asked for its progress.
        ASSERT_TRUE(waitKeyCount(c.question != nullptr ? "0x1000001A" : "0x1000001C", 2));
        tmux->sendKeys(c.leave);
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        expectNoFaultLeft();
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, oneRequestChangeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<OneRequestChange>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tui::testing
