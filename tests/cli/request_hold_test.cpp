// The request hold the tests preload into a program (tests/support): a
// tool held right after one exact request holds no controller file
// meanwhile, and goes on to its normal end once let go.
#include "request_hold.h"
#include "sim_mount.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestHold, HoldsAfterTheExactRequestAndLeavesTheFileFree)
{
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    const std::string hostDriveList = "0x10010002";
    const int before = sim.keyCount(hostDriveList);
    RequestHold hold("ostrel", hostDriveList);
    ASSERT_TRUE(hold.ok());
    ToolChild held({"-s", "-CTR:1"}, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    EXPECT_EQ(sim.keyCount(hostDriveList), before + 1);

    // Another program has the controller meanwhile.
    const ToolResult beside = RunTool({"-s", "-CTR:1"}, sim.root());
    EXPECT_EQ(beside.exitCode, 0) << beside.err;

    hold.release();
    const ToolResult result = held.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, beside.out);
}

}  // namespace
