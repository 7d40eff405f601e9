// ostrel whose reader goes away while it holds the configuration access (a
// `| head`, a log reader or a remote shell that ends), on the emulator's
// strict scenario with the service watching events beside it: no write ends
// the tool, so the create is finished (made and named) and given back, and
// the run then ends with 1 because its output could not be written.
#include "case_name.h"
#include "request_hold.h"
#include "service_beside.h"
#include "sim_mount.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PipeCase {
    const char* title;
    const char* key;  // the outputs close while the tool is held right after this request
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.title; }

const PipeCase kPipeCases[] = {
    {"just inside the access", "0x72"},
    {"the RAID-1 drive made, not yet named", "0x10"},
};

class ClosedPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ClosedPipe, TheChangeIsFinishedAndGivenBackAndTheRunFails)
{
    const PipeCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox box;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(box, sim));

    RequestHold hold("ostrel", c.key);
    ASSERT_TRUE(hold.ok());
    ToolChild child({"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:PIPE"}, sim.root(), 0,
                    hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    child.closeOutputs();
    hold.release();
    const ToolResult r = child.finish();
    EXPECT_EQ(r.signal, 0) << "no write ends the tool";
    EXPECT_EQ(r.exitCode, 1);

    // Nothing held, the drive made and named.
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), "Drive 0|Drive 1|Free|Free");
    EXPECT_NE(RunTool({"-s", "-CTR:0"}, sim.root()).out.find("0\tPIPE\t"), std::string::npos);
    // The service watched the change beside the tool and still runs.
    EXPECT_TRUE(kzmtest::waitUntil([&] {
        for (const LogRecord& record : box.records())
            if (record.text.rfind("Received event # ", 0) == 0)
                return true;
        return false;
    })) << box.standardError();
    EXPECT_EQ(box.serviceExit(std::chrono::milliseconds(0)), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedPipe, ::testing::ValuesIn(kPipeCases), CaseName());

}  // namespace
