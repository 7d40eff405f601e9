// A disk change bracket that the controller keeps open while no live
// program holds it (its console was killed inside it, or its close was
// refused) is stale: the next console's change closes it, begins anew and
// goes on. mirvane in tmux, strict, dulm beside.
#include "beside_tool_session.h"

#include <optional>

namespace tui::testing {
namespace {

const char* const kBegin = "0x00020026";
const char* const kEnd = "0x00020027";

class staleBracketTest : public besideToolSession {};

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
        if (c.killed) {
            tmux->sendKeys("a");
            ASSERT_TRUE(hold->waitHeld()) << tmux->capture();
            ASSERT_NO_FATAL_FAILURE(killConsole());
            hold->ended();
        } else {
            ASSERT_TRUE(sim->control("status 0 0x20027 6"));
            tmux->sendKeys("a");
            ASSERT_TRUE(tmux->waitFor(" Select Drive to be added ")) << tmux->capture();
            tmux->sendKeys("Escape");
            ASSERT_TRUE(waitGone(" Select Drive to be added ")) << tmux->capture();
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

}  // namespace
}  // namespace tui::testing
