// Hot Fix Pool Access of the console's " Array Drive " menu, mirvane in tmux
// on the emulator's strict mode (a change sent without configuration access
// shows as a fault line in its state), dulm beside:
// - the flag is written under the drive's access: its first host drive's
//   lock, the whole configuration for a drive with no host drive; nothing
//   is held afterwards and the flag reads back changed;
// - beside ostrel held inside its access the console is refused in words
//   and sends neither a lock nor the flag.
#include "beside_tool_session.h"

#include <memory>

namespace tui::testing {
namespace {

const char* const kMenuLast = "Build/Rebuild Progress";

// A RAID 5 array over logical drives 0 to 2 on disks 0 to 2.
const std::string kArrayOfThree = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}, {"number": 2, "members": [[0, 2]]}], "arrays": [{"type": 5, "drives": [0, 1, 2]}])";
// A RAID-1 drive of logical drives 0 and 1 on disks 0 and 1.
const std::string kRaid1OfTwo = R"(, "logicalDrives": [{"number": 0, "members": [[0, 0]]}, {"number": 1, "members":
  [[0, 1]]}], "mirrors": [{"drives": [0, 1]}])";

class poolAccessTest : public besideToolSession {
protected:
    // From the start of the console to the Hot Fix Pool Access choice of
    // the drive on the list line that shows `type`, "Enabled" chosen.
    void enablePoolAccess(const std::string& type)
    {
        ASSERT_NO_FATAL_FAILURE(toArrayList());
        ASSERT_TRUE(tmux->waitFor(type)) << tmux->capture();
        tmux->sendKeys("Enter");
        ASSERT_TRUE(tmux->waitFor(kMenuLast)) << tmux->capture();
        tmux->sendKeys("h");
        ASSERT_TRUE(tmux->waitFor("Enabled")) << tmux->capture();
        mark = sim->records().size();
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(waitGone("Enabled")) << tmux->capture();
    }
    // The host drive locks and unlocks and the pool access flag writes
    // logged since `mark`, in order: "KEY@TARGET" for a lock or unlock,
    // "KEY=VALUE" for a flag write (a read carries 0xFFFFFFFF).
    std::string locksAndFlagWrites() const
    {
        std::string text;
        const std::vector<SimRecord> all = sim->records();
        for (size_t i = mark; i < all.size(); ++i) {
            const SimRecord& r = all[i];
            if (r.service != 9 || r.opcode != 5)
                continue;
            if (r.key == "0x00000072" || r.key == "0x00000073") {
                text += r.key + "@" + r.target + " ";
            } else if (r.key == "0x00000063" || r.key == "0x1000000A") {
                const std::vector<uint8_t> value = r.data(4);
                if (value.size() == 4 && wordAt(value, 0) != 0xFFFFFFFF)
                    text += r.key + "=" + std::to_string(wordAt(value, 0)) + " ";
            }
        }
        return text;
    }
    // The pool access flag of the first array drive (or of the first RAID-1
    // drive) read through the model; -1 when there is none.
    int poolAccessRead(bool array)
    {
        ModelController model(*sim);
        const CController* c = model.controller();
        if (c == nullptr)
            return -1;
        if (array)
            return c->arrayDrives.count > 0 ? c->arrayDrives[0].GetPoolHotFixAccess() : -1;
        return c->mirrorDrives.count > 0 ? c->mirrorDrives[0].GetPoolHotFixAccess() : -1;
    }
    size_t mark = 0;  // the log's length when the value was chosen
};

TEST_F(poolAccessTest, TheFlagIsWrittenUnderTheDrivesAccess)
{
    const struct {
        const char* name;
        const std::string& scenario;  // the drives of the scenario
        std::vector<std::string> controls;
        const char* type;  // the list line's type text
        const char* sent;  // locks and flag writes
    } cases[] = {
        {"an array with a host drive", kArrayOfThree, {"hostdrive 0 0 0 2048"}, "RAID-5",
         "0x00000072@0x00000000 0x1000000A=1 0x00000073@0x00000000 "},
        {"an array with no host drive", kArrayOfThree, {}, "RAID-5",
         "0x00000072@0xFFFFFFFF 0x1000000A=1 0x00000073@0xFFFFFFFF "},
        {"a RAID-1 drive with no host drive", kRaid1OfTwo, {}, "RAID-1",
         "0x00000072@0xFFFFFFFF 0x00000063=1 0x00000073@0xFFFFFFFF "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controls = c.controls;
        ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 3, c.scenario)));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(enablePoolAccess(c.type));
        ASSERT_TRUE(sim->waitForLog([this](const std::vector<SimRecord>& all) {
            for (size_t i = mark; i < all.size(); ++i)
                if (all[i].key == "0x00000073")
                    return true;
            return false;
        })) << "the access given back\n" << locksAndFlagWrites() << "\n" << tmux->capture();
        EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
        EXPECT_EQ(locksAndFlagWrites(), c.sent) << "the flag written inside the drive's access";
        EXPECT_FALSE(shows(kRefused)) << tmux->capture();
        EXPECT_EQ(poolAccessRead(std::string(c.type) == "RAID-5"), 1) << "the flag reads back on";
        TearDown();
    }
}

// ostrel held inside its create, owning the whole configuration: the
// console's pool access is refused in words and nothing is sent; the tool
// then makes its drive and the flag stays off.
TEST_F(poolAccessTest, BesideAToolInsideItsAccessItIsRefusedAndSendsNothing)
{
    controls = {"hostdrive 0 0 0 2048"};
    ASSERT_NO_FATAL_FAILURE(mountWithService(Strict("new", 4, kArrayOfThree)));
    std::unique_ptr<ToolChild> tool;  // outlives the hold, which lets it go before it is collected
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    tool = std::make_unique<ToolChild>(ToolCreate(3), sim->root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ(sim->state(), "0 lock all\n") << "held inside the tool's access";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(enablePoolAccess("RAID-5"));
    ASSERT_NO_FATAL_FAILURE(dismiss(kRefused));
    EXPECT_EQ(locksAndFlagWrites(), "") << "no lock and no flag sent beside the live owner";
    EXPECT_EQ(sim->state(), "0 lock all\n") << "the tool's lock stays, no change outside access";
    hold.release();
    const ToolResult r = tool->finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sim->readFileOnceItIs("kzmsim/state", ""), "") << "nothing held, no change outside access";
    EXPECT_EQ(poolAccessRead(true), 0) << "the flag stays off";
    EXPECT_EQ(drives(), "L0(0)a L1(1)a L2(2)a L3(3) H0 H3 ");
}

}  // namespace
}  // namespace tui::testing
