// Descriptors of the starting process, against the real detached dulm: the
// service keeps none of them, so a caller reading a pipe of its own is not
// held, and the commands it runs hold nothing of their starter.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "daemon_sandbox.h"
#include "sim_mount.h"
#include "text_file.h"
#include "wait_until.h"

namespace {

struct InheritedDescriptors : ::testing::Test {
    SimMount sim;
    DaemonSandbox box;
    InheritedDescriptors() { box.procRoot = sim.root(); }
    void SetUp() override { ASSERT_TRUE(sim.ok()); }
    // The shell command line that starts the service with the sandbox's configuration.
    std::string dulm(const std::string& more = "") const
    {
        return std::string(DULM_PATH) + " -f " + box.path("dulm.conf") + " " + more;
    }
};

// The caller hands its command-substitution pipe to the service as an extra
// descriptor: the substitution ends with the starting command, not with the service.
TEST_F(InheritedDescriptors, CallersPipeEndsWithTheStartingCommand)
{
    const std::string done = box.path("done");
    ASSERT_TRUE(box.startCommand({"/bin/sh", "-c", "x=$(" + dulm("7>&1") + "); echo \"started$x\" > " + done}));
    EXPECT_TRUE(kzmtest::waitUntil([&] { return ReadAll(done) == "started\n"; }))
        << "the caller still waits for the end of its pipe";
    EXPECT_EQ(box.foregroundExit(), 0);
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    EXPECT_EQ(box.serviceExit(std::chrono::milliseconds(0)), -1) << "the service still runs";
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(), 0);
}

// A command run for an event finds only standard input, output and error
// open, though the starting command held a file on descriptor 7.
TEST_F(InheritedDescriptors, ExecutedCommandGetsOnlyTheStandardDescriptors)
{
    const std::string out = box.path("fds");
    box.config = "user admin access full\n"
                 "execute for n in 3 4 5 6 7 8 9; do { true >&$n; } 2>/dev/null && echo $n; done > " +
                 out + "; echo end >> " + out + "\n";
    ASSERT_TRUE(box.startCommand({"/bin/sh", "-c", "exec " + dulm("-i 1 7<" + box.path("dulm.conf"))}));
    ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300"));
    std::string seen;
    EXPECT_TRUE(kzmtest::waitUntil([&] {
        box.records();  // keeps the log listener's small queue from filling
        seen = ReadAll(out);
        return seen.find("end\n") != std::string::npos;
    })) << "the command ran";
    EXPECT_EQ(seen, "end\n") << "descriptors the command found open";
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(), 0);
}

}  // namespace
