// " Select Host Drive " of mirvane in tmux against the emulator: the lines
// of host drives on logical, shared, mirror and foreign carriers, the create
// line, the carrier window, the refusals before the " Host Drive " menu and
// the menu's items by mode, firmware and cluster state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane_session.h"
#include "screen_waits.h"

namespace tui::testing {
namespace {

// Logical drive 0 carries host drives 0 and 1, drive 2 host drive 2, drive 3
// host drive 3; a second node's host drive 7 has no carrier here.
std::string Carriers(const std::string& extra = "")
{
    // The `extra` text is spliced in right after the controller's entry field, so a caller's text
    // must start with a comma, as in `, "clusterBits": 0`. The mirror entry pairs logical drives 3
    // and 4, which is why host drive 3's line shows "RAID-1  3". The foreign host drive names
    // carrier 9, which no logical drive here has.
    return R"({"controllers": [{"entry": 0)" + extra + R"(,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}],
  "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]},
                    {"number": 2, "type": 0, "name": "DISK_2", "members": [[0, 1]]},
                    {"number": 3, "type": 0, "name": "DISK_3", "members": [[0, 2]]},
                    {"number": 4, "type": 0, "name": "DISK_4", "members": [[0, 3]]}],
  "mirrors": [{"drives": [3, 4]}],
  "foreignHostDrives": [{"number": 7, "carrier": 9, "size": 4096, "name": "FOREIGN"}]}]})";
}

// Each line gives the carrier, the host drive number and the size, as laid out above Carriers.
// Sizes count 512-byte blocks, as the expected lines show: 1048576 × 512 is 512 MB and 2097152 ×
// 512 is 1024 MB. The foreign drive's 4096 blocks likewise show as 2 MB.
const std::vector<std::string> kCarrierControls = {"hostdrive 0 0 0 1048576", "hostdrive 0 0 1 1048576",
                                                   "hostdrive 0 2 2 2097152", "hostdrive 0 3 3 2097152"};

// Each test drives one console session. Loops over cases call TearDown after each case, so the
// next open starts a fresh console and emulator.
class hostDriveListTest : public mirvaneSession {
protected:
    // The console at " Select Host Drive " of the first controller, in
    // Express Setup or, with `advanced`, in Advanced Setup.
    void open(const std::string& scenario, const std::vector<std::string>& lines, bool advanced = false,
              const std::string& args = "")
    {
        // Assigned before start(), so the host drives are in place when the console first reads
        // the configuration.
        controls = lines;
        ASSERT_NO_FATAL_FAILURE(start(args, scenario));
        ASSERT_NO_FATAL_FAILURE(toHostDriveList(advanced));
        // The list appears only after the whole configuration read, hence the longer wait.
        ASSERT_TRUE(tmux->waitFor(" Select Host Drive ", configurationReadMs)) << tmux->capture();
        // The footer is waited for as well, so the list is fully drawn before any key goes in.
        ASSERT_TRUE(tmux->waitFor("F4: Drive Information, F5: Identify Drive, F10: Refresh")) << tmux->capture();
    }
    // Opens the " Host Drive " menu of list line `line`.
    void openMenu(int line)
    {
        for (int i = 0; i < line; ++i)
            tmux->sendKeys("Down");
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(" Host Drive ")) << tmux->capture();
    }
    // Each item of the menu: E enabled, D disabled (drawn as "&Partition
    // Drive" or another disabled item is), - not shown.
    std::string itemStates(const std::vector<std::string>& items)
    {
        // The screen is taken with its rendition codes once it stops changing. The Swap item is
        // drawn the way every enabled item is, so it serves as the reference. Texts start after
        // the hot key letter because that letter is drawn in a rendition of its own.
        const std::string escaped = settledScreen(*tmux, true);
        const auto enabled = tmuxSession::renditionAt(escaped, "wap Host Drives");
        std::string states;
        for (const std::string& item : items) {
            const auto r = tmuxSession::renditionAt(escaped, item);
            // '-' when the text is not on screen, 'E' when foreground, background and boldness all
            // equal the reference, 'D' otherwise. Each item adds one character, in list order.
            states += !r.found ? '-' : (r.fg == enabled.fg && r.bg == enabled.bg && r.bold == enabled.bold) ? 'E' : 'D';
        }
        return states;
    }
};

TEST_F(hostDriveListTest, LinesTellTheCarrierTheShareAndTheClusterType)
{
    const struct {
        const char* title;
        std::vector<std::string> extraControls;
        std::vector<std::string> lines;
    } cases[] = {
        {"logical, shared, mirror and foreign carriers", {},
         {"   0   HOST_0   ready         RW           512 MB  Disk      Logic.  0 1/2",
          "   1   HOST_1   ready         RW           512 MB  Disk      Logic.  0 2/2",
          "   2   HOST_2   ready         RW          1024 MB  Disk      Logic.  2  ",
          "   3   HOST_3   ",
          "RAID-1  3  ",
          "   7   FOREIGN  ???           ???            2 MB  ???" "/Clu   ???  ",
          "   Create new Host Drive"}},
        {"cluster and private drives", {"hostcluster 0 0 1 0", "hostcluster 0 2 2 0"},
         {"   0   HOST_0   ready         RW           512 MB  Disk/Clu  Logic.  0 1/2",
          "   2   HOST_2   ready         RW          1024 MB  Disk/Pri  Logic.  2  "}},
    };
    // Each expected line is looked up as a substring of the pane. Host drive 3's line is therefore
    // checked as two fragments, its start and its carrier columns.
    for (const auto& c : cases) {
        std::vector<std::string> lines = kCarrierControls;
        // Case lines go after the base lines, so each hostcluster line names a host drive that
        // already exists.
        lines.insert(lines.end(), c.extraControls.begin(), c.extraControls.end());
        open(Carriers(), lines);
        const std::string pane = stillPane();
        for (const std::string& line : c.lines)
            EXPECT_NE(pane.find(line), std::string::npos) << c.title << ": " << line << "\n" << pane;
        TearDown();
    }
}

TEST_F(hostDriveListTest, NoCreateLineWithoutAFreeDriveNumber)
{
    // Drive numbers 0..2 are logical drives, 3..254 host drives on them.
    std::vector<std::string> lines;
    // Every number from 3 to 254 gets a host drive, spread over carriers n % 3. For example, 254
    // lands on carrier 2. Together with logical drives 0 to 2, this takes all 255 numbers.
    for (int n = 3; n <= 254; ++n)
        lines.push_back("hostdrive 0 " + std::to_string(n % 3) + " " + std::to_string(n) + " 2048");
    open(R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1},
        {"target": 2}]}], "logicalDrives": [{"number": 0, "type": 0, "members": [[0, 0]]},
        {"number": 1, "type": 0, "members": [[0, 1]]}, {"number": 2, "type": 0, "members": [[0, 2]]}]}]})",
         lines);
    // Logical drives 0 to 2 carry host drives but are not host drives, so the list starts at host
    // drive 3.
    EXPECT_TRUE(tmux->waitFor("   3   HOST_3   ")) << tmux->capture();
    // With 252 lines, twenty page-downs are enough to reach the end of the list.
    for (int i = 0; i < 20; ++i)
        tmux->sendKeys("NPage");
    // The name column shows seven characters, so host drive 254's name "HOST_254" appears as
    // "HOST_25".
    ASSERT_TRUE(tmux->waitFor("   254 HOST_25  ready")) << tmux->capture();
    // Only checked once the last host drive is on screen, where the create line would otherwise
    // follow it.
    EXPECT_FALSE(shows("Create new Host Drive")) << tmux->capture();
}

// F10 reads the configuration again; a read the controller answers with a
// status (as one that meets another program's change half made) is tried
// again up to three times before its error shows.
TEST_F(hostDriveListTest, RefreshRetriesAControllerStatusBeforeItShowsIt)
{
    const struct {
        int failures;  // drive count reads (0x01) answered 0x0006
        bool shown;    // the error box comes
    } cases[] = {{3, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        open(Carriers(), kCarrierControls);
        // The drive count requests of one whole read (a failed one stops at the first).
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        int reads = ioctlCount("0x00000001");
        tmux->sendKeys("F10");
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        // One clean F10 gives the number of drive count requests in a whole successful read.
        const int perRead = ioctlCount("0x00000001") - reads;
        ASSERT_GT(perRead, 0);
        reads += perRead;
        for (int i = 0; i < c.failures; ++i)
            ASSERT_TRUE(sim->control("status 0 0x01 0x0006"));
        tmux->sendKeys("F10");
        // A failed read stops at its first request. So with perRead = 2, three failures give reads
        // + 3 + 2 = reads + 5, while four failures give reads + 4.
        const int expected = reads + c.failures + (c.shown ? 0 : perRead);
        ASSERT_TRUE(waitKeyCount("0x00000001", expected)) << tmux->capture();
        if (c.shown) {
            ASSERT_NO_FATAL_FAILURE(dismiss("Error: Controller returned error code"));
        } else {
            EXPECT_FALSE(shows("error code")) << tmux->capture();
            EXPECT_TRUE(tmux->waitFor("   2   HOST_2   ready")) << tmux->capture();
        }
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        // Checked again after settling, so a fifth try would raise the count above `expected`.
        EXPECT_EQ(ioctlCount("0x00000001"), expected) << "three tries more at most";
        TearDown();
    }
}

TEST_F(hostDriveListTest, WriteProtectionShowsAsRoAndF9TurnsItBack)
{
    open(Carriers(), kCarrierControls);
    openMenu(2);
    tmux->sendKeys("F9");
    ASSERT_TRUE(tmux->waitFor("Do you want to set the Host Drive to 'write protected'? (Y/N)")) << tmux->capture();
    tmux->sendKeys("y");
    ASSERT_TRUE(tmux->waitFor("   2   HOST_2   ready         RO          1024 MB")) << tmux->capture();
    // The highlight stays on HOST_2 after the answer, so the menu is reopened without any Down.
    openMenu(0);
    // Key "9" leads to the same question as F9. Because the flag is now set, the question asks to
    // reset it.
    tmux->sendKeys("9");
    ASSERT_TRUE(tmux->waitFor("Do you want to reset the 'write protected' flag of the Host Drive? (Y/N)"))
        << tmux->capture();
    tmux->sendKeys("y");
    ASSERT_TRUE(tmux->waitFor("   2   HOST_2   ready         RW          1024 MB")) << tmux->capture();
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    // One table write for setting the flag and one for resetting it.
    EXPECT_EQ(countKey("0x10010003"), 2) << "two table writes";
}

TEST_F(hostDriveListTest, CarrierWindowAndItsComponentList)
{
    open(Carriers(), kCarrierControls);
    // Two Downs reach HOST_2, and F4 opens the window of its carrier DISK_2.
    tmux->sendKeys("Down Down F4");
    ASSERT_TRUE(tmux->waitFor(" Array/Logical Drive ")) << tmux->capture();
    // The carrier's line names the host drive it carries in its last column.
    EXPECT_TRUE(tmux->waitFor("   2   DISK_2   ready         RW          1024 MB  Disk      Host   2")) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor("F4: Drive Information, F5: Identify Drive ")) << tmux->capture();
    // F2 in the carrier window opens its list of physical drives.
    tmux->sendKeys("F2");
    ASSERT_TRUE(tmux->waitFor(" Physical Drive(s) ")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(" Physical Drive(s) ")) << tmux->capture();
    // Escape closes one window at a time: first the drive list, then the carrier window.
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(" Array/Logical Drive ")) << tmux->capture();
    // A mirror carrier: its first component's name, "belongs to" its host drive.
    tmux->sendKeys("Down F4");
    ASSERT_TRUE(tmux->waitFor(" Array/Logical Drive ")) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor("   3   DISK_3   ")) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor("Host  3")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(" Array/Logical Drive ")) << tmux->capture();
    tmux->sendKeys("Up");
    // A host drive without a carrier here opens nothing.
    tmux->sendKeys("Down Down Down F4");
    // Settling first, because checking right after the keys would pass even if the window came
    // late.
    ASSERT_TRUE(settle(*tmux)) << tmux->capture();
    EXPECT_FALSE(shows(" Array/Logical Drive ")) << tmux->capture();
}

TEST_F(hostDriveListTest, RefusalsBeforeTheMenu)
{
    const struct {
        const char* title;
        std::vector<std::string> extraControls;
        int line;
        const char* message;
        bool menuFollows;
    } cases[] = {
        {"cluster drive of a remote controller", {"hostcluster 0 2 1 0x1234"}, 2,
         "The selected Host Drive is a Cluster Drive mounted on a remote controller!", false},
        {"private drive of another controller", {"hostcluster 0 2 2 0x1234"}, 2,
         "with the serial number 0x00001234 !", true},
        {"a second node's drive", {}, 4,
         "The selected Host Drive is a Cluster Drive mounted on a remote controller!", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = kCarrierControls;
        lines.insert(lines.end(), c.extraControls.begin(), c.extraControls.end());
        // Carriers() without extra fields keeps the controller cluster-capable, as in the plain
        // list test.
        open(Carriers(), lines);
        for (int i = 0; i < c.line; ++i)
            tmux->sendKeys("Down");
        tmux->sendKeys("Enter");
        // The case's message box must show first; dismiss closes it.
        ASSERT_NO_FATAL_FAILURE(dismiss(c.message)) << c.title;
        if (c.menuFollows) {
            ASSERT_TRUE(tmux->waitFor(" Host Drive ")) << c.title << tmux->capture();
            // Removal is refused for another controller's private drive.
            EXPECT_EQ(itemStates({"emove Host Drive"}), "D") << c.title;
        } else {
            ASSERT_TRUE(settle(*tmux)) << tmux->capture();
            // "Change Drive Name" appears only inside the menu, so its absence shows no menu
            // opened.
            EXPECT_FALSE(shows("Change Drive Name")) << c.title << tmux->capture();
        }
        TearDown();
    }
}

TEST_F(hostDriveListTest, MenuItemsByModeFirmwareAndCluster)
{
    // The items from the letter after their hot key on. Item 0 is the
    // current one and drawn highlighted: not in the list.
    const std::vector<std::string> items = {
        "wap Host Drives", "emove Host Drive", "e Host Drives",  "artition Drive",   "verwr. Master Boot Code",
        "ster Type",       "ransaction Tracking", "rite Back Cache", "dd Hot Fix Drive", "ove Hot Fix Drive"};
    const struct {
        const char* title;
        // Spliced into the controller object by Carriers(), so it must begin with a comma.
        std::string extra;              // controller fields of the scenario
        std::vector<std::string> extraControls;
        bool advanced;
        int line;
        const char* states;             // of items
        const char* clusterText;
    } cases[] = {
        {"Express, plain logical drive", "", {}, false, 2, "EE--EE--DD", "Cluster Type (Not configured)"},
        {"Express, mirror carrier: hot fix items", "", {}, false, 3, "EE--EE--EE", "Cluster Type (Not configured)"},
        {"Advanced, shared carrier: merge", "", {}, true, 0, "EEEDEE----", "Cluster Type (Not configured)"},
        {"Advanced, single carrier: no merge", "", {}, true, 2, "EEDDEE----", "Cluster Type (Not configured)"},
        {"Advanced, own cluster drive with access", "", {"hostcluster 0 0 1 0"}, true, 0, "EEDDEEED--",
         "Cluster Type (Cluster)"},
        {"Advanced, not cluster-capable", R"(, "clusterBits": 0)", {}, true, 0, "EEEDED----",
         "Cluster Type (Not configured)"},
        {"Advanced, middle firmware", R"(, "profile": "middle")", {}, true, 0, "EEEDED----",
         "Cluster Type (Not configured)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = kCarrierControls;
        lines.insert(lines.end(), c.extraControls.begin(), c.extraControls.end());
        std::string scenario = Carriers(c.extra);
        // The case is picked by its title. Renaming it drops the stored record for key 0x10010006,
        // and this scenario also replaces `extra`.
        if (std::string(c.title).find("own cluster") != std::string::npos)
            scenario = Carriers(R"(, "records": [{"key": "0x10010006", "target": 0, "hex": "0200000000000000"}])");
        open(scenario, lines, c.advanced);
        openMenu(c.line);
        // Positions follow `items`. For example, in Express mode the two hot fix items are "EE" on
        // the mirror carrier and "DD" on a plain logical drive. The shared carrier enables the
        // third item, which the single carrier leaves disabled.
        EXPECT_EQ(itemStates(items), c.states) << c.title << "\n" << tmux->capture();
        // The cluster item's text also shows the host drive's cluster state in brackets.
        EXPECT_TRUE(tmux->waitFor(c.clusterText)) << c.title << "\n" << tmux->capture();
        TearDown();
    }
}

// An array made here: its carrier window and the hot fix items by RAID type.
TEST_F(hostDriveListTest, ArrayCarrier)
{
    const struct {
        const char* typeKey;
        const char* type;
        // Read through itemStates, so "EE" means both enabled and "DD" both disabled.
        const char* hotFix;  // states of the two hot fix items
    } cases[] = {
        {"5", "RAID-5", "EE"},
        {"0", "RAID-0", "DD"},
    };
    for (const auto& c : cases) {
        // Three free disks and no logical drive, so the list offers only the create line.
        open(R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "devices": [{"target": 0},
            {"target": 1}, {"target": 2}]}]}]})", {});
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
        // Space marks each of the three disks and Down moves between them. Enter ends the choice
        // and brings back the type menu.
        tmux->sendKeys("Space Down Space Down Space Enter");
        ASSERT_TRUE(tmux->waitFor("RAID 10 + HotFix")) << tmux->capture();
        ASSERT_TRUE(settle(*tmux)) << tmux->capture();
        // The type key picks the RAID type at the type menu.
        tmux->sendKeys(c.typeKey);
        ASSERT_NO_FATAL_FAILURE(dismiss("Do you want to create a Host Drive", "y"));
        ASSERT_TRUE(tmux->waitFor("Used Capacity per Drive")) << tmux->capture();
        tmux->sendKeys("Enter");
        // The new array carries the host drive, so the host drive's line names "Array   0".
        ASSERT_TRUE(tmux->waitFor("Array   0")) << c.type << tmux->capture();
        tmux->sendKeys("F4");
        ASSERT_TRUE(tmux->waitFor(" Array/Logical Drive ")) << tmux->capture();
        EXPECT_TRUE(tmux->waitFor(c.type)) << tmux->capture();
        EXPECT_TRUE(tmux->waitFor("Host  0")) << tmux->capture();
        tmux->sendKeys("Escape");
        ASSERT_TRUE(waitGone(" Array/Logical Drive ")) << tmux->capture();
        // The new host drive is the first line of the list.
        openMenu(0);
        EXPECT_EQ(itemStates({"dd Hot Fix Drive", "ove Hot Fix Drive"}), c.hotFix) << c.type << tmux->capture();
        TearDown();
    }
}

TEST_F(hostDriveListTest, ClusterDriveWithoutConfigurationAccessEndsTheMenu)
{
    std::vector<std::string> lines = kCarrierControls;
    // Host drive 2 is made a cluster drive with serial 0.
    lines.push_back("hostcluster 0 2 1 0");
    open(Carriers(), lines, true);
    openMenu(2);
    tmux->sendKeys("c");
    ASSERT_NO_FATAL_FAILURE(dismiss("Currently another cluster node has configuration access"));
    // No name dialog follows the notice. The menu closes straight back to the list.
    EXPECT_FALSE(shows("Name: ")) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor(" Select Host Drive ")) << tmux->capture();
}

}  // namespace
}  // namespace tui::testing
