// Removals in mirvane, in tmux against the emulator, of a drive that
// another program changed after the console read its list: ostrel deletes
// the listed drive and makes a new one that gets the same number (or only
// deletes it) while the console shows the list. Once it holds configuration
// access, the removal reads the drive again, finds another drive under the
// number, leaves the drive alone and the access given back, tells the user,
// and the list shows what the controller has now. A drive made beside it
// does not stop the removal; a second read that fails stops it with its error.
// A hot fix drive that another program adds to the array meanwhile changes
// the drive as well: the array is kept whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array_drive.h"
#include "controller.h"
#include "log_drive.h"
#include "mirvane_session.h"
#include "model_controller.h"
#include "screen_waits.h"
#include "tool_process.h"

namespace tui::testing {
namespace {

using Args = std::vector<std::string>;

// Six disks on one SCSI channel, no drives; the last three are larger, so
// that an array made of them differs from one of the first three in
// capacity (the name of a new array is its type's).
const std::string kSixDisks = R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "devices": [
  {"target": 0}, {"target": 1}, {"target": 2}, {"target": 3, "capacity": 3000000},
  {"target": 4, "capacity": 3000000}, {"target": 5, "capacity": 3000000}]}]}]})";

const char* const kChanged = "The configuration has been changed by another program.\nPlease check the list and try again.";
const char* const kRemoveQuestion = "Do you really want to remove";
const char* const kFirstHostQuestion = "first Host Drive on the controller";

// A drive screen: the keys from the controller's menus to its list, and the
// menu of a line.
struct Screen {
    bool advanced;        // reached through Advanced Setup
    const char* keys;     // from that menu to the list
    const char* title;    // the list's title
    const char* menu;     // a text of the line's menu
};
const Screen kHostDrives = {false, "Enter", " Select Host Drive ", " Host Drive "};
const Screen kArrayDrives = {true, "Down Down Down Enter", " Select Array Drive ", "Build/Rebuild Progress"};
const Screen kLogicalDrives = {true, "Down Down Enter", " Select Logical Drive ", " Log. Drive "};

Args Create(const char* raid, const char* name, const char* disks)
{
    return {"-c", "-CTR:0", std::string("-RAID:") + raid, std::string("-NAME:") + name,
            std::string("-DISKS:") + disks, "-BLOCK", "-q"};
}
const Args kDelete = {"-d", "-CTR:0", "-HOSTDRIVE:0", "-q"};

const char* const kReadRefused = "Error: Controller returned error code\n0x0004";

struct RecheckCase {
    const char* name;
    Screen screen;
    Args make;               // the drive the console lists
    const char* listed;      // its line
    std::vector<Args> change;  // ostrel runs while the list is up
    const char* question;    // the removal's question, answered Y
    const char* fault;       // control line while the question is up, or null
    const char* box;         // the box after the answer; null: the drive is removed
    const char* shown;       // a line the list shows afterwards, or null
    bool hotFix = false;     // then the logical drive outside the array becomes its private hot fix drive
};

class removalRecheckTest : public mirvaneSession {
protected:
    // The tool's status of controller 0.
    std::string status()
    {
        const ToolResult r = RunTool({"-s", "-CTR:0"}, sim->root());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // Another program (this one, through the object model) adds the one
    // logical drive outside controller 0's array to it as a private hot fix drive.
    void addHotFix()
    {
        ModelController model(*sim);
        CController* c = model.controller();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->arrayDrives.count, 1);
        int single = -1;
        for (int i = 0; i < c->logDrives.count; ++i)
            if (c->logDrives[i].arrayIndex < 0)
                single = i;
        ASSERT_GE(single, 0);
        CArrayDrive array = c->arrayDrives[0];  // the addition re-reads the list it lives in
        ASSERT_EQ(c->EnterDriveMaintenance(-1), 1) << std::hex << c->error;
        array.AddPendingComponent(single);
        const int added = array.AddHotFixDrives(0, 1);
        c->LeaveDriveMaintenance(-1);
        ASSERT_EQ(added, 1) << std::hex << array.error;
    }
    void run(const RecheckCase& c)
    {
        ASSERT_NO_FATAL_FAILURE(mount(kSixDisks));
        const ToolResult made = RunTool(c.make, sim->root());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_NO_FATAL_FAILURE(launch());
        if (c.screen.advanced) {
            ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
        } else {
            ASSERT_NO_FATAL_FAILURE(toMainMenu());
        }
        tmux->sendKeys(c.screen.keys);
        ASSERT_TRUE(tmux->waitFor(c.screen.title)) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(c.listed)) << tmux->capture();
        for (const Args& args : c.change) {
            const ToolResult r = RunTool(args, sim->root());
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        if (c.hotFix) {
            ASSERT_NO_FATAL_FAILURE(addHotFix());
        }
        const std::string before = status();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(c.screen.menu)) << tmux->capture();
        tmux->sendKeys("r");
        ASSERT_TRUE(tmux->waitFor(c.question)) << tmux->capture();
        if (c.fault) {
            ASSERT_TRUE(sim->control(c.fault)) << c.fault;
        }
        ASSERT_NO_FATAL_FAILURE(dismiss(c.question, "y"));
        if (!c.box) {
            ASSERT_TRUE(waitGone(c.listed)) << tmux->capture();
            EXPECT_FALSE(shows(kChanged)) << tmux->capture();
            EXPECT_NE(status(), before) << "the listed drive is removed";
        } else {
            const std::string box = c.box;
            const std::string first = box.substr(0, box.find('\n'));
            ASSERT_TRUE(tmux->waitFor(first)) << tmux->capture();
            EXPECT_TRUE(shows(box.substr(box.find('\n') + 1))) << tmux->capture();
            ASSERT_NO_FATAL_FAILURE(dismiss(first));
            ASSERT_TRUE(tmux->waitFor(c.screen.title)) << tmux->capture();
            // Nothing removed: the controller keeps what another program made, whole.
            EXPECT_EQ(status(), before);
            if (!c.shown && !c.fault) {
                EXPECT_TRUE(waitGone(c.listed)) << "the list is read anew\n" << tmux->capture();
            }
        }
        if (c.shown) {
            EXPECT_TRUE(tmux->waitFor(c.shown)) << "the list is read anew\n" << tmux->capture();
        }
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "configuration access given back";
    }
};

TEST_F(removalRecheckTest, RemovalOfADriveAnotherProgramChanged)
{
    const Args oldMirror = Create("1", "OLD", "A-0,A-1");
    const std::vector<Args> newMirror = {kDelete, Create("1", "NEW", "A-2,A-3")};
    const RecheckCase cases[] = {
        {"host drive, a new RAID-1 drive under its number", kHostDrives, oldMirror, "   0   OLD ", newMirror,
         kRemoveQuestion, nullptr, kChanged, "   0   NEW "},
        {"host drive, deleted", kHostDrives, oldMirror, "   0   OLD ", {kDelete}, kRemoveQuestion, nullptr, kChanged,
         nullptr},
        {"host drive, another drive made beside it: removed", kHostDrives, oldMirror, "   0   OLD ",
         {Create("1", "OTHER", "A-2,A-3")}, kRemoveQuestion, nullptr, nullptr, " OTHER    ready "},
        {"host drive, the second read refused: nothing removed", kHostDrives, oldMirror, "   0   OLD ", {},
         kRemoveQuestion, "status 0 0x01 0x0004", kReadRefused, nullptr},
        {"RAID-1 drive, a new one under its number", kArrayDrives, oldMirror, "   0   PD_A000 ", newMirror,
         kRemoveQuestion, nullptr, kChanged, "   0   PD_A002 "},
        {"array drive, a new one under its number", kArrayDrives, Create("5", "OLD", "A-0,A-1,A-2"),
         " 2048 MB  RAID-5 ", {kDelete, Create("5", "NEW", "A-3,A-4,A-5")}, kRemoveQuestion, nullptr, kChanged,
         " 2929 MB  RAID-5 "},
        {"logical drive, a new one under its number", kLogicalDrives, Create("S", "OLD", "A-0"), "   0   PD_A000 ",
         {kDelete, Create("S", "NEW", "A-2")}, kFirstHostQuestion, nullptr, kChanged, "   0   PD_A002 "},
    };
    for (const RecheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run(c));
        TearDown();
    }
}

// The same number, name, type and capacity, but another program added a
// private hot fix drive to the array: the array is kept whole.
TEST_F(removalRecheckTest, RemovalOfADriveWhoseArrayGotAHotFixDrive)
{
    const Args array = Create("5", "OLD", "A-0,A-1,A-2");
    const std::vector<Args> single = {Create("S", "HF", "A-3")};
    const RecheckCase cases[] = {
        {"host drive on the array", kHostDrives, array, "   0   OLD ", single, kRemoveQuestion, nullptr, kChanged,
         "   0   OLD ", true},
        {"array drive", kArrayDrives, array, " 2048 MB  RAID-5 ", single, kRemoveQuestion, nullptr, kChanged,
         " 2048 MB  RAID-5 ", true},
    };
    for (const RecheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run(c));
        TearDown();
    }
}

}  // namespace
}  // namespace tui::testing
