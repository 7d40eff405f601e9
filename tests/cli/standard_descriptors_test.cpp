// The programs started without some of their standard descriptors (`2>&-`,
// as some supervisors and cron setups start them): each opens the null
// device in their place before it opens any controller file, so no
// descriptor 0, 1 or 2 ever names a controller's file, nothing the program
// writes there reaches the controller, and the owner description of the
// configuration access lies above them.
#include "case_name.h"
#include "daemon_sandbox.h"
#include "mirvane_session.h"
#include "request_hold.h"
#include "sim_mount.h"
#include "strict_scenario.h"
#include "tool_process.h"
#include "used_column.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// What descriptor `fd` of process `pid` names.
std::string DescriptorTarget(long pid, int fd)
{
    char target[4096] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "(closed)";
}

struct ClosedCase {
    const char* title;
    std::vector<int> closed;
    bool quiet;
    int exitCode;  // the messages of a run that is not quiet have nowhere to go: a lost output fails it
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.title; }

const ClosedCase kClosedCases[] = {
    {"standard error closed", {2}, false, 1},
    {"standard input and error closed, quiet", {0, 2}, true, 0},
};

class ToolWithoutDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// Held inside its access, the tool holds the controller's file and its
// owner description, none of them on a standard descriptor; the create is
// made and named and nothing stays held.
TEST_P(ToolWithoutDescriptors, NoStandardDescriptorNamesTheControllersFile)
{
    const ClosedCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SimMount sim(kStrictFourDisks);
    ASSERT_TRUE(sim.ok());
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    std::vector<std::string> args = {"-c", "-CTR:0", "-RAID:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-NAME:FDS"};
    if (c.quiet)
        args.push_back("-q");
    ToolChild child(args, sim.root(), 0, hold.vars(), {c.closed, {}});
    ASSERT_TRUE(hold.waitHeld());
    for (const int fd : c.closed)
        EXPECT_EQ(DescriptorTarget(child.pid(), fd), "/dev/null") << "descriptor " << fd;
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(DescriptorTarget(child.pid(), fd).rfind(sim.root(), 0), std::string::npos) << "descriptor " << fd;
    hold.release();
    const ToolResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(sim.state(), "");
    EXPECT_EQ(UsedColumn(sim), "Drive 0|Drive 1|Free|Free");
    EXPECT_NE(RunTool({"-s", "-CTR:0"}, sim.root()).out.find("0\tFDS\t"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolWithoutDescriptors, ::testing::ValuesIn(kClosedCases), CaseName());

// The service started with standard input and error closed keeps reading
// events through its controller's file once it has let go of its terminal.
TEST(ServiceWithoutDescriptors, ReadsEventsWithTheNullDeviceOnItsStandardDescriptors)
{
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    DaemonSandbox box;
    box.procRoot = sim.root();
    box.config = "user admin access full\nexecute true\n";  // a command for each event: the service watches them
    ASSERT_TRUE(box.startCommand({"/bin/sh", "-c",
                                  "exec " + std::string(DULM_PATH) + " -f " + box.path("dulm.conf") +
                                      " -l 3 -i 1 <&- 2>&-"}));
    ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300"));
    EXPECT_TRUE(kzmtest::waitUntil([&] {
        for (const LogRecord& record : box.records())
            if (record.text.rfind("Received event # ", 0) == 0)
                return true;
        return false;
    })) << "the service read no event";
    const int pid = box.servicePid();
    ASSERT_GT(pid, 0);
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(DescriptorTarget(pid, fd), "/dev/null") << "descriptor " << fd;
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(), 0);
}

class ConsoleWithoutDescriptors : public tui::testing::mirvaneSession {};

// The console started with standard error closed reads and lists the
// controllers, its standard error on the null device.
TEST_F(ConsoleWithoutDescriptors, ListsTheControllersWithStandardErrorOnTheNullDevice)
{
    ASSERT_NO_FATAL_FAILURE(start("2>&-"));
    ASSERT_NO_FATAL_FAILURE(toList());
    const long pane = std::atol(tmux->display("#{pane_pid}").c_str());
    long pid = 0;
    for (const auto& [id, name] : tui::testing::paneDetail::descendants(pane))
        if (name == "mirvane")
            pid = std::atol(id.c_str());
    ASSERT_GT(pid, 0) << "no mirvane below the pane's process";
    EXPECT_EQ(DescriptorTarget(pid, 2), "/dev/null");
    EXPECT_EQ(DescriptorTarget(pid, 0).rfind(sim->root(), 0), std::string::npos);
}

}  // namespace
