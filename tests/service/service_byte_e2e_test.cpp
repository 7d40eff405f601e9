// The real detached dulm against the emulator's strict scenario, with IOCTLs
// of configuration access sent by a remote full-access session on service
// bytes other than the cache service's. The driver runs them as IOCTLs on
// every service, so the service treats them as the access requests they
// are: refused unsent while a local tool owns the access, and given back at
// the end of the session that took them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "ctl_errors.h"
#include "daemon_sandbox.h"
#include "remote_client.h"
#include "request_hold.h"
#include "sim_mount.h"
#include "tool_process.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;  // host drive -1: the whole configuration

// Controller 0 of the newer firmware (host drive locks) with two free disks,
// strict: a change sent outside access shows as a fault line in the state.
const std::string kStrictTwoDisks = R"({"controllers": [{"entry": 0, "profile": "new", "strict": true,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]}]})";

// A changing IOCTL (read-only flags 0) of controller 0 on `service`; host
// drive locks carry their drive as their record.
Packet ioctlOn(uint8_t service, uint16_t id, uint32_t key, uint32_t target)
{
    const bool lock = key == 0x72 || key == 0x73;
    Packet p = header(6, id, 64 + (lock ? 4 : 0));
    wire::put16(p.data(), 32, 32);  // library function 32
    p[35] = service;
    wire::put16(p.data(), 44, 64);
    wire::put16(p.data(), 56 + 8, 5);  // IOCTL
    wire::put16(p.data(), 56 + 10, lock ? 4 : 0);
    wire::put32(p.data(), 56 + 12, key);
    wire::put32(p.data(), 56 + 16, target);
    if (lock)
        wire::put32(p.data(), 120, target);
    return p;
}

// The library result of a reply; a status of the service, or no reply, as
// a result no controller gives.
uint32_t libraryResult(const Packet& reply)
{
    return reply.size() < 57 || wire::get16(reply.data(), 6) != 0 ? 0xDEADBEEF : wire::get32(reply.data(), 8);
}

struct ServiceByteTest : ::testing::Test {
    SimMount sim{kStrictTwoDisks};
    std::unique_ptr<DaemonSandbox> box;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        box = std::make_unique<DaemonSandbox>();
        box->shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
        box->procRoot = sim.root();
        ASSERT_TRUE(box->start());
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    void TearDown() override { box.reset(); }  // the service lets go of the emulator before it is unmounted

    // A connection of admin (full access), its id in `id`.
    int session(uint16_t& id)
    {
        const int fd = box->connectFrom("127.0.0.1");
        const Packet r = exchange(fd, loginPacket("admin", "secret"));
        id = r.size() < 57 || wire::get16(r.data(), 6) != 0 ? 0 : wire::get16(r.data(), 14);
        return fd;
    }
    // The texts of the service's records that tell of a give-back, done or failed.
    std::vector<std::string> giveBacks()
    {
        std::vector<std::string> found;
        for (const LogRecord& r : box->records())
            if (r.text.rfind("Gave back ", 0) == 0 || r.text.rfind("Could not give back ", 0) == 0)
                found.push_back(r.text);
        return found;
    }
};

}  // namespace

// ostrel held right after its lock of the whole configuration owns the
// access. The session's Maintenance Mode, its own lock and its unlock of the
// tool's lock, each on another service byte, are refused with the library's
// code and never reach the controller; its end gives nothing back; the tool
// then makes its drive inside its access.
TEST_F(ServiceByteTest, AccessOnAnotherServiceIsRefusedBesideALocalOwner)
{
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    ToolChild tool({"-c", "-CTR:0", "-DISKS:SCSI-A-0", "-RAID:S", "-NAME:TOOL"}, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ("0 lock all\n", sim.state());

    uint16_t id = 0;
    const int fd = session(id);
    ASSERT_NE(0, id);
    const size_t lines = sim.log().size();
    const struct {
        uint8_t service;
        uint32_t key, target;
    } asks[] = {{3, 0x0C, 0xFFFF}, {3, 0x72, kAll}, {0, 0x73, kAll}, {11, 0x0C, 0xFFFF}};
    for (const auto& a : asks)
        EXPECT_EQ(CTLERR_ACCESS_OWNED, libraryResult(exchange(fd, ioctlOn(a.service, id, a.key, a.target))))
            << "service " << int{a.service} << " key " << std::hex << a.key;
    EXPECT_EQ(lines, sim.log().size()) << "nothing sent";
    EXPECT_EQ("0 lock all\n", sim.state());
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    EXPECT_EQ(std::vector<std::string>{}, giveBacks());

    hold.release();
    const ToolResult result = tool.finish();
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("INFO: Host Drive #0  created.")) << result.err;
    EXPECT_EQ("", sim.state());  // no fault, nothing held
}

// A session takes Maintenance Mode on the raw service, the lock of the
// whole configuration on the screen service and the nested access on
// service 0, and drops its connection: the service gives each back at the
// session's end, and a tool's create then runs.
TEST_F(ServiceByteTest, WhatASessionTookOnAnotherServiceIsGivenBackAtItsEnd)
{
    uint16_t id = 0;
    const int fd = session(id);
    ASSERT_NE(0, id);
    ASSERT_EQ(0u, libraryResult(exchange(fd, ioctlOn(3, id, 0x0C, 0xFFFF))));
    ASSERT_EQ(0u, libraryResult(exchange(fd, ioctlOn(11, id, 0x72, kAll))));
    ASSERT_EQ(0u, libraryResult(exchange(fd, ioctlOn(0, id, 0x70, 0xFFFF))));
    ASSERT_EQ("0 maintenance\n0 access 1\n0 lock all\n", sim.state());
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    const std::string ending = " on controller 0 for the ending session of user admin.";
    EXPECT_EQ((std::vector<std::string>{"Gave back the lock of the whole configuration" + ending,
                                        "Gave back the nested access" + ending, "Gave back Maintenance Mode" + ending}),
              giveBacks());
    EXPECT_EQ("", sim.state());

    const ToolResult made = RunTool({"-c", "-CTR:0", "-DISKS:SCSI-A-0", "-RAID:S", "-q"}, sim.root());
    EXPECT_EQ(0, made.exitCode) << made.err;
    EXPECT_EQ("", sim.state());
}
