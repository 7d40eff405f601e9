// The last pass of a reset (-r) on a controller whose Fibre Channel and
// SATA channels have the controller's own ID 0, in the emulator's strict
// scenario with the service watching beside: each channel's device list
// ends with the controller's I/O processor entry, whose place (its own ID)
// is the first disk's. The pass de-initialises each disk once and names it
// by its channel and its own ID, and sends nothing for those entries.
#include "daemon_sandbox.h"
#include "service_beside.h"
#include "sim_mount.h"
#include "sim_record.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Two disks on each of a SCSI (own ID 7), a Fibre Channel and a SATA
// channel (own ID 0 on both), at targets 1 and 2.
const std::string kStrictThreeKinds = R"({"controllers": [{"entry": 0, "strict": true, "channels": [
  {"kind": 2, "devices": [{"target": 1}, {"target": 2}]},
  {"kind": 3, "ownId": 0, "devices": [{"target": 1}, {"target": 2}]},
  {"kind": 4, "ownId": 0, "devices": [{"target": 1}, {"target": 2}]}]}]})";

constexpr const char* kDeinitKey = "0x20000008";

// The device a request names: channel address (2 + channel) << 16, target ID << 8.
std::string DeviceWord(int channel, int target)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>((2 + channel) << 16 | target << 8));
    return text;
}

TEST(ResetLastPass, DeinitialisesEachDiskOnceByItsOwnId)
{
    SimMount sim(kStrictThreeKinds);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox service;
    ASSERT_NO_FATAL_FAILURE(StartServiceBeside(service, sim));
    ASSERT_EQ(RunTool({"-c", "-CTR:0", "-RAID:1", "-DISKS:FCAL-B-1,SATA-C-1", "-q"}, sim.root()).exitCode, 0);

    const ToolResult r = RunTool({"-r", "-CTR:0"}, sim.root());
    // The delete frees the RAID-1 drive's two disks; the last pass takes
    // every disk in list order.
    EXPECT_EQ(r.err, "INFO: Deleting All (1) Host Drive(s)\nINFO: Deleting Host Drive 0 \n"
                     "INFO: Physical Disk FCAL-B:1 De-initialized.\nINFO: Physical Disk SATA:1 De-initialized.\n"
                     "INFO: Physical Disk SCSI-A:1 De-initialized.\nINFO: Physical Disk SCSI-A:2 De-initialized.\n"
                     "INFO: Physical Disk FCAL-B:1 De-initialized.\nINFO: Physical Disk FCAL-B:2 De-initialized.\n"
                     "INFO: Physical Disk SATA:1 De-initialized.\nINFO: Physical Disk SATA:2 De-initialized.\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(sim.state(), "");

    std::map<std::string, int> sent;
    for (const SimRecord& record : sim.records())
        if (record.key == kDeinitKey)
            ++sent[record.target];
    const std::map<std::string, int> expected = {
        {DeviceWord(0, 1), 1}, {DeviceWord(0, 2), 1}, {DeviceWord(1, 1), 2},
        {DeviceWord(1, 2), 1}, {DeviceWord(2, 1), 2}, {DeviceWord(2, 2), 1},
    };
    EXPECT_EQ(sent, expected) << "the disks of the RAID-1 drive twice (freed, then the last pass), the others once";
}

}  // namespace
