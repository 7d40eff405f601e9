// Reads of a build's progress on a controller in the emulator's strict mode,
// with the real dulm running beside the programs: a progress query is a
// read, so a create that waits for its array's build changes nothing
// outside its configuration access.
#include <gtest/gtest.h>

#include <string>

#include "daemon_sandbox.h"
#include "sim_mount.h"
#include "tool_process.h"

namespace {

// Controller 0 with the disks of the README's RAID 5 example (SCSI-A-1,
// FCAL-B-1, SATA-C-1), in strict mode: a change sent without access shows as
// a fault line in kzmsim/state.
const std::string kStrictThreeChannels = R"({"controllers": [{"entry": 0, "profile": "new", "strict": true,
  "channels": [{"kind": 2, "ownId": 7, "devices": [{"target": 0}, {"target": 1}]},
               {"kind": 3, "ownId": 0, "devices": [{"target": 1}]},
               {"kind": 4, "ownId": 0, "devices": [{"target": 1}]}]}]})";

}  // namespace

// The README's RAID 5 create that waits for its build (-BLOCK): the tool
// ends with 0 after querying the build's progress until it is done, and the
// controller holds nothing afterwards, no fault among it.
TEST(ProgressReads, ARaid5CreateThatWaitsForItsBuildLeavesNoFault)
{
    SimMount sim(kStrictThreeChannels);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox box;
    box.procRoot = sim.root();
    ASSERT_TRUE(box.start());
    ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    ASSERT_TRUE(sim.control("progress step 40"));  // a build of three queries

    const ToolResult made =
        RunTool({"-c", "-CTR:0", "-DISKS:SCSI-A-1,FCAL-B-1,SATA-C-1", "-RAID:5", "-NAME:DATA", "-BLOCK"}, sim.root());
    EXPECT_EQ(0, made.exitCode) << made.out << made.err;
    EXPECT_GT(sim.keyCount("0x10000033") + sim.keyCount("0x1000001A"), 1)
        << "the tool waited for the build through its progress queries";
    EXPECT_EQ("", sim.state());
}
