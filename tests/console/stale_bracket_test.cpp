// A disk change bracket that the controller keeps open while no live
// program holds it (its console was killed inside it, or its close was
// refused) is stale: the next console's change that opens a bracket closes
// it, begins anew and goes on; other changes go on beside it. A console
// killed between the two steps of Add RAID 1 Component leaves the new disk
// as a host drive named after it, which the tool's delete or the console's
// Remove Drive clears. mirvane in tmux, strict, dulm beside.
#include "beside_tool_session.h"

#include <optional>

namespace tui::testing {
namespace {

const char* const kBegin = "0x00020026";
const char* const kEnd = "0x00020027";

class staleBracketTest : public besideToolSession {
protected:
    // At " Select Drive to be added " (opening): the first candidate chosen, the question answered Y.
    void addFirstCandidateFromTheList()
    {
        ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
    }
};

TEST_F(staleBracketTest, TheNextConsolesChangeClosesABracketNoProgramHolds)
{
    const struct {
        const char* name;
        bool killed;  // the first console killed right after its begin; else its close refused
    } cases[] = {
        {"a console killed inside its bracket", true},
        {"a console whose close the controller refused", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RequestHold> hold;
        if (c.killed) {
            hold.emplace("mirvane", "0x20026");
            ASSERT_TRUE(hold->ok());
            commandPrefix = "env " + hold->env();
        }
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, kBaseDrive, 1)));
        ASSERT_NO_FATAL_FAILURE(launch());
        commandPrefix.clear();
        ASSERT_NO_FATAL_FAILURE(toBaseDriveMenu());
        if (!c.killed) {
            ASSERT_TRUE(sim->control("status 0 0x72 6"));
            ASSERT_TRUE(sim->control("status 0 0x20027 6"));
        }
        // The bracket opens once the drive to add is chosen.
        tmux->sendKeys("a");
        ASSERT_NO_FATAL_FAILURE(addFirstCandidateFromTheList());
        if (c.killed) {
            ASSERT_TRUE(hold->waitHeld()) << tmux->capture();
            ASSERT_NO_FATAL_FAILURE(killConsole());
            hold->ended();
        } else {
            // The drive's access is refused inside the bracket, whose close
            // the controller then refuses too: nothing is made.
            ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
            ASSERT_TRUE(waitKeyCount(kEnd, 1));
        }
        EXPECT_EQ(sim->state(), "0 diskchange\n") << "the controller keeps the bracket";

        // Another console's Add RAID 1 Component.
        ASSERT_NO_FATAL_FAILURE(launch());
        const size_t mark = sim->records().size();
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
        ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
        EXPECT_FALSE(shows(kRefused)) << tmux->capture();
        EXPECT_EQ(countFrom(mark, kBegin), 2) << "refused, then begun anew";
        EXPECT_EQ(countFrom(mark, kEnd), 2) << "the stale bracket closed, then its own";
        EXPECT_EQ(drives(), "L0(0)m L1(1)m ");
        TearDown();
    }
}

// Killed between the steps of Add RAID 1 Component (held right after the
// first step gave its access back): the new disk stays a logical drive with
// a host drive named after it, and, on firmware with the disk change
// bracket, the bracket stays. The host drive is cleared by the tool's
// delete or by the console's Remove Drive, each going on beside the
// bracket and leaving it; the next Add RAID 1 Component closes the bracket
// and makes its RAID-1 drive.
TEST_F(staleBracketTest, AKilledAddRaid1ComponentLeavesAHostDriveNamedAfterTheDisk)
{
    const struct {
        const char* profile;
        bool tool;          // the host drive cleared by the tool's delete, else by Remove Drive
        const char* state;  // what the controller keeps
    } cases[] = {
        {"new", true, "0 diskchange\n"},
        {"new", false, "0 diskchange\n"},
        {"middle", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.tool ? ", the tool's delete" : ", Remove Drive"));
        RequestHold hold("mirvane", "0x73");
        ASSERT_TRUE(hold.ok());
        commandPrefix = "env " + hold.env();
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict(c.profile, 3, kBaseDrive, 1)));
        ASSERT_NO_FATAL_FAILURE(launch());
        commandPrefix.clear();
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
        ASSERT_TRUE(hold.waitHeld()) << tmux->capture();
        ASSERT_NO_FATAL_FAILURE(killConsole());
        hold.ended();
        EXPECT_EQ(sim->state(), c.state);
        EXPECT_EQ(drives(), "L0(0) L1(1) H1 ");
        const ToolResult status = RunTool({"-s", "-CTR:0"}, sim->root());
        EXPECT_NE(status.out.find("1\tPD_A001\t"), std::string::npos) << status.out;

        const size_t mark = sim->records().size();
        if (c.tool) {
            const ToolResult r = RunTool({"-d", "-CTR:0", "-HOSTDRIVE:1"}, sim->root());
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            ASSERT_NO_FATAL_FAILURE(launch());
            ASSERT_NO_FATAL_FAILURE(toAdvancedSetup());
            tmux->sendKeys("Down Down Enter");
            ASSERT_TRUE(tmux->waitFor("PD_A001")) << tmux->capture();
            tmux->sendKeys("Down Enter");
            ASSERT_TRUE(tmux->waitFor(" Log. Drive ")) << tmux->capture();
            tmux->sendKeys("r");
            ASSERT_NO_FATAL_FAILURE(dismiss("first Host Drive", "y"));
            ASSERT_TRUE(waitGone("PD_A001")) << tmux->capture();
        }
        EXPECT_EQ(countFrom(mark, kBegin) + countFrom(mark, kEnd), 0) << "the bracket left alone";
        EXPECT_EQ(sim->state(), c.state);
        EXPECT_EQ(drives(), "L0(0) ");

        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(toRaid1Candidates());
        ASSERT_NO_FATAL_FAILURE(addFirstCandidate());
        ASSERT_NO_FATAL_FAILURE(expectBackAtLogicalList());
        EXPECT_FALSE(shows(kRefused)) << tmux->capture();
        EXPECT_EQ(drives(), "L0(0)m L1(1)m ");
        TearDown();
    }
}

}  // namespace
}  // namespace tui::testing
