// A remote session that ends holding configuration access: the real
// detached dulm gives back, against the emulator, what that session took and
// still holds, whatever ended it, and logs it; what local programs hold
// stays theirs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "byte_order.h"
#include "ctl_commands.h"
#include "ctl_driver_requests.h"
#include "driver_record.h"
#include "daemon_sandbox.h"
#include "ioctl_read.h"
#include "local_module.h"
#include "remote_client.h"
#include "request_hold.h"
#include "sim_mount.h"
#include "tool_process.h"
#include "xport.h"
#include "xport_internal.h"

namespace {

constexpr uint32_t kWholeConfiguration = 0xFFFFFFFF;

// The 4-byte record of a host drive lock or unlock.
std::vector<uint8_t> driveRecord(uint32_t d)
{
    std::vector<uint8_t> r(4);
    wire::put32(r.data(), 0, d);
    return r;
}

bool holdsNothing(const std::string& state)
{
    return state.find("maintenance") == std::string::npos && state.find("lock") == std::string::npos &&
           state.find("access") == std::string::npos && state.find("diskchange") == std::string::npos &&
           state.find("driver") == std::string::npos;
}

// The record of something given back for the session of admin.
std::string gaveBack(const std::string& what)
{
    return "Gave back " + what + " on controller 0 for the ending session of user admin.";
}

// True for a record of a give-back, done or failed.
bool isGiveBack(const LogRecord& r)
{
    return r.text.rfind("Gave back ", 0) == 0 || r.text.rfind("Could not give back ", 0) == 0;
}

struct SessionHoldsTest : ::testing::Test {
    // The emulator's default scenario, or `scenario`.
    explicit SessionHoldsTest(const std::string& scenario = "") : sim(scenario) {}

    SimMount sim;
    std::unique_ptr<DaemonSandbox> box;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        sim.exportRoot();
        uint8_t access = 0xFF;
        int handle = -1;
        ASSERT_EQ(CTL_OK, local_open(LOCAL_INTERFACE_NAME, &access, &handle, nullptr, nullptr));
        ASSERT_NO_FATAL_FAILURE(startService());
    }
    void TearDown() override { box.reset(); }  // the service lets go of the emulator before it is unmounted

    // The service, with `environment` (NAME=VALUE each) added to its own.
    void startService(const std::vector<std::string>& environment = {})
    {
        box = std::make_unique<DaemonSandbox>();
        box->shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
        box->procRoot = sim.root();
        box->environment = environment;
        ASSERT_TRUE(box->start());
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    // For every case of a table but the first, a service of its own, whose
    // log holds that case alone.
    void startServiceForCase(bool firstCase)
    {
        if (firstCase)
            return;
        box.reset();
        startService();
    }
    // A logged-in connection and its id.
    int loggedIn(uint16_t& id)
    {
        int fd = box->connectFrom("127.0.0.1");
        Packet r = exchange(fd, loginPacket("admin", "secret"));
        EXPECT_EQ(0, r.size() < 57 ? -1 : wire::get16(r.data(), 6));
        id = r.size() < 57 ? 0 : wire::get16(r.data(), 14);
        return fd;
    }
    // An IOCTL of controller 0 sent by this process as a local program.
    CtlResult localIoctl(uint32_t key, uint32_t target, std::vector<uint8_t> param = {})
    {
        CtlCommand cmd;
        CtlRequest r;
        std::vector<uint8_t> record;
        prepareIoctlRead(key, static_cast<uint16_t>(param.size()), record, cmd, r, target);
        cmd.param = param.empty() ? nullptr : param.data();
        r.readOnly = 0;
        return local_request(0, 0, &r);
    }
    // An IOCTL without parameters of controller 0, written straight to its
    // file under the file's lock, past every owner: as the controller would
    // forget access it was given. False when the write failed.
    bool giveBackUnowned(uint32_t key)
    {
        CtlCommand cmd;
        cmd.opcode = CTLOP_IOCTL;
        cmd.key = key;
        cmd.target = 0xFFFF;
        uint8_t record[DRV_RECORD_SIZE] = {};
        drvPutHeader(record, DRVREQ_COMMAND, 0, CTLSVC_CACHE);
        drvPutCommand(record, cmd, CTLSVC_CACHE);
        const int fd = open((sim.root() + "/kzmh/0").c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && flock(fd, LOCK_EX) == 0 &&
                             write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
        if (fd >= 0)
            close(fd);
        return written;
    }
    // The texts of the service's records, one a line.
    std::string dump()
    {
        std::string t;
        for (const LogRecord& r : box->records())
            t += r.text + "\n";
        return t;
    }
    // True once the service's log has a record with exactly this text.
    bool logged(const std::string& text)
    {
        for (const LogRecord& r : box->records())
            if (r.text == text)
                return true;
        return false;
    }
};

}  // namespace

// Maintenance Mode and the lock of the whole configuration, taken by a
// client that then drops its connection, logs out, stops in the middle of
// a packet, or stays logged in while the service is stopped: each path
// gives both back.
TEST_F(SessionHoldsTest, EveryEndOfASessionGivesBackWhatItHolds)
{
    enum End { DROP, LOGOUT, DEADLINE, STOP };
    const struct {
        const char* title;
        End end;
        const char* sessionRecord;
    } cases[] = {
        {"connection dropped", DROP, "Session of user admin terminated."},
        {"logout", LOGOUT, "User admin logged out."},
        {"packet deadline", DEADLINE, "Session of user admin terminated."},
        {"service stopped", STOP, "Session of user admin terminated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(startServiceForCase(&c == cases));
        uint16_t id = 0;
        const int fd = loggedIn(id);
        ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x0C, 0xFFFF))));
        ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x72, kWholeConfiguration,
                                                         driveRecord(kWholeConfiguration)))));
        const std::string held = sim.state();
        ASSERT_NE(std::string::npos, held.find("0 maintenance\n")) << held;
        ASSERT_NE(std::string::npos, held.find("0 lock all\n")) << held;

        if (c.end == LOGOUT)
            exchange(fd, header(1, id));
        if (c.end == DEADLINE) {
            Packet p = header(2, id);
            wire::put16(p.data(), 0, 200);  // announces more than ever comes
            ASSERT_EQ(57, send(fd, p.data(), p.size(), MSG_NOSIGNAL));
        }
        if (c.end == STOP) {
            ASSERT_TRUE(box->signalService(SIGTERM));
        }
        if (c.end == DROP || c.end == LOGOUT)
            close(fd);
        // The give-backs are logged before the session's end, which after
        // a stalled packet comes with the packet's deadline.
        ASSERT_TRUE(box->waitForRecord(c.sessionRecord, std::chrono::seconds(40))) << box->standardError();
        EXPECT_TRUE(holdsNothing(sim.state())) << sim.state() << dump();
        EXPECT_TRUE(logged(gaveBack("Maintenance Mode")));
        EXPECT_TRUE(logged(gaveBack("the lock of the whole configuration")));
        if (c.end == STOP) {
            EXPECT_EQ(0, box->serviceExit());
        }
        if (c.end == DEADLINE || c.end == STOP)
            close(fd);
    }
}

// What a session took and gave back itself is not given back again; a lock
// of one host drive that a later unlock of the whole configuration
// released is gone too; a failed take is no hold.
TEST_F(SessionHoldsTest, OnlyWhatTheSessionStillHoldsGoesBack)
{
    uint16_t id = 0;
    const int fd = loggedIn(id);
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x0C, 0xFFFF))));
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x0D, 0xFFFF))));
    ASSERT_TRUE(sim.control("hold 0 3"));  // another setup application holds host drive 3
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x72, 1, driveRecord(1)))));
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x72, 2, driveRecord(2)))));
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x73, kWholeConfiguration,
                                                     driveRecord(kWholeConfiguration)))));
    ASSERT_NE(0u, resultOf(exchange(fd, accessPacket(id, 0x72, 3, driveRecord(3)))));
    ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x72, 4, driveRecord(4)))));
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    std::vector<std::string> given;
    for (const LogRecord& r : box->records())
        if (isGiveBack(r))
            given.push_back(r.text);
    EXPECT_EQ(std::vector<std::string>{gaveBack("the lock of host drive 4")}, given) << dump() << sim.state();
    EXPECT_EQ("0 hold 3\n", sim.state());
}

// Two sessions never hold Maintenance Mode at once: the second session's
// take and give-back are refused unsent while the first owns it; once the
// first has ended and given it back, the second may take it, and gives it
// back at its own end.
TEST_F(SessionHoldsTest, ASecondSessionIsRefusedWhatTheFirstHolds)
{
    uint16_t first = 0, second = 0;
    const int a = loggedIn(first);
    const int b = loggedIn(second);
    ASSERT_EQ(0u, resultOf(exchange(a, accessPacket(first, 0x0C, 0xFFFF))));
    const int sent = sim.keyCount("0x0000000C") + sim.keyCount("0x0000000D");
    EXPECT_EQ(CTLERR_ACCESS_OWNED, resultOf(exchange(b, accessPacket(second, 0x0C, 0xFFFF))));
    EXPECT_EQ(CTLERR_ACCESS_OWNED, resultOf(exchange(b, accessPacket(second, 0x0D, 0xFFFF))));
    EXPECT_EQ(sent, sim.keyCount("0x0000000C") + sim.keyCount("0x0000000D"));
    EXPECT_EQ("0 maintenance\n", sim.state());
    close(a);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    EXPECT_TRUE(logged(gaveBack("Maintenance Mode"))) << dump();
    EXPECT_TRUE(holdsNothing(sim.state())) << sim.state();
    EXPECT_EQ(0u, resultOf(exchange(b, accessPacket(second, 0x0C, 0xFFFF))));
    close(b);
    ASSERT_TRUE(kzmtest::waitUntil([&] {
        int n = 0;
        for (const LogRecord& r : box->records())
            n += r.text == gaveBack("Maintenance Mode") ? 1 : 0;
        return n == 2;
    })) << dump();
    EXPECT_TRUE(holdsNothing(sim.state())) << sim.state();
}

// The hot plug, the disk change bracket, the nested access and the driver's
// locks, taken through the library's own client module, which logs out.
TEST_F(SessionHoldsTest, TheHotPlugTheBracketTheNestedAccessAndTheDriverLocksGoBack)
{
    std::string held;
    CtlResult taken = 1;
    // The client module connects once: the service must listen already.
    const int probe = box->connectFrom("127.0.0.1");
    ASSERT_GE(probe, 0);
    close(probe);
    ASSERT_TRUE(box->inNetwork([&] {
        xport_reset();
        xport_open_local(1);
        uint16_t n = 1;
        InterfaceEntry e;
        std::strcpy(e.name, "127.0.0.1");
        xport_list_interfaces(1, &n, &e);
        if ((taken = xport_open_interface(1, "127.0.0.1", "admin", "secret")) != CTL_OK)
            return;
        uint8_t zero = 0;
        const uint16_t drives[] = {0, 5};
        const CtlResult results[] = {
            ctl_lock_host_drives(0, 1, 2, drives),
            ctl_lock_channel(0, 1, 0),
            ctl_begin_hot_plug(0, 0),
            ctl_set_controller_byte_26(0, &zero),
            ctl_lock_host_drive_access(0, 0xFFFF),
            ctl_lock_host_drive_access(0, 0xFFFF),
        };
        for (CtlResult rc : results)
            taken |= rc;
        held = sim.state();
        xport_close();
        xport_reset();
    }));
    ASSERT_EQ(CTL_OK, taken);
    for (const char* line : {"0 access 2\n", "0 diskchange\n", "0 driver hostdrive 0\n", "0 driver hostdrive 5\n",
                             "0 driver channel 0\n"})
        EXPECT_NE(std::string::npos, held.find(line)) << line << held;
    ASSERT_TRUE(box->waitForRecord("User admin logged out."));
    EXPECT_TRUE(holdsNothing(sim.state())) << sim.state();
    std::vector<std::string> given;
    for (const LogRecord& r : box->records())
        if (isGiveBack(r))
            given.push_back(r.text);
    const std::vector<std::string> expected = {
        gaveBack("the disk change"),
        gaveBack("the hot plug"),
        gaveBack("the driver's lock of host drive 0"),
        gaveBack("the driver's lock of host drive 5"),
        gaveBack("the driver's lock of channel 0"),
        gaveBack("2 level(s) of the nested access"),
    };
    EXPECT_EQ(expected, given);
    // The hot plug has ended: a local program may begin one.
    EXPECT_EQ(CTL_OK, localIoctl(0x20, 0xFFFF));
    EXPECT_EQ(CTL_OK, localIoctl(0x21, 0xFFFF));
}

// A session that took many levels of the nested access and drops: they go
// back with one request a level, and no more once the controller answers
// that it holds none (it forgot three levels the session took, given back
// by a request the owner's lock does not see), in one record.
TEST_F(SessionHoldsTest, NestedLevelsGoBackInOneRecord)
{
    const struct {
        const char* title;
        int taken, forgotten;
        int sent;  // the service's give-backs
        std::string record;
    } cases[] = {
        {"3,000 levels", 3000, 0, 3000, gaveBack("3000 level(s) of the nested access")},
        {"the controller held fewer", 5, 3, 3,
         "Gave back 2 level(s) of the nested access on controller 0 for the ending session of user admin; "
         "the controller held no more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(startServiceForCase(&c == cases));
        uint16_t id = 0;
        const int fd = loggedIn(id);
        for (int i = 0; i < c.taken; ++i)
            ASSERT_EQ(0u, resultOf(exchange(fd, accessPacket(id, 0x70, 0xFFFF)))) << "level " << i;
        ASSERT_EQ("0 access " + std::to_string(c.taken) + "\n", sim.state());
        const int before = sim.keyCount("0x00000071");
        for (int i = 0; i < c.forgotten; ++i)
            ASSERT_TRUE(giveBackUnowned(0x71));
        close(fd);
        ASSERT_TRUE(box->waitForRecord("Session of user admin terminated.", std::chrono::seconds(60))) << dump();
        EXPECT_EQ("", sim.state());
        std::vector<std::string> given;
        for (const LogRecord& r : box->records())
            if (isGiveBack(r))
                given.push_back(r.text);
        EXPECT_EQ(std::vector<std::string>{c.record}, given);
        EXPECT_EQ(c.forgotten + c.sent, sim.keyCount("0x00000071") - before);
    }
}

// A local program in Maintenance Mode, and a remote session that took
// nothing: the session's end leaves the local program's hold alone.
TEST_F(SessionHoldsTest, ALocalProgramsHoldStaysItsOwn)
{
    ASSERT_EQ(CTL_OK, localIoctl(0x0C, 0xFFFF));
    ASSERT_EQ(CTL_OK, localIoctl(0x72, 2, driveRecord(2)));
    uint16_t id = 0;
    const int fd = loggedIn(id);
    std::vector<uint8_t> board(84);
    Packet read = accessPacket(id, 0x28, 0xFFFF, board);
    read[15] = read[34] = 1;
    ASSERT_EQ(0u, resultOf(exchange(fd, read)));
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    // The service's own stop comes after the session's end in its log.
    ASSERT_TRUE(box->signalService(SIGTERM));
    ASSERT_EQ(0, box->serviceExit());
    ASSERT_TRUE(box->waitForRecord("Shutdown."));
    for (const LogRecord& r : box->records())
        EXPECT_FALSE(isGiveBack(r)) << r.text;
    EXPECT_EQ("0 maintenance\n0 lock 2\n", sim.state());
    EXPECT_EQ(CTL_OK, localIoctl(0x73, 2, driveRecord(2)));
    EXPECT_EQ(CTL_OK, localIoctl(0x0D, 0xFFFF));
}

namespace {

// Both controllers strict, each with two free disks: a change sent without
// access shows as a fault in the state file.
const std::string kStrictPair = R"({"controllers": [
  {"entry": 0, "profile": "new", "strict": true, "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]},
  {"entry": 1, "profile": "old", "strict": true, "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]}]})";

struct StrictSessionHoldsTest : SessionHoldsTest {
    StrictSessionHoldsTest() : SessionHoldsTest(kStrictPair) {}
};

// A file of the emulator's controller entry, locked as another program's
// request holds it, until the holder is destroyed or lets go.
class FileHolder {
public:
    FileHolder(const SimMount& sim, int entry)
        : fd_(open((sim.root() + "/kzmh/" + std::to_string(entry)).c_str(), O_RDONLY | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
    }
    ~FileHolder() { letGo(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool held() const { return held_; }
    void letGo()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace

// A local tool held inside its access (Maintenance Mode on controller 1, the
// lock of the whole configuration on controller 0) while a remote session
// asks for the same access and for its end, and drops: the session is
// refused with the library's code and sends nothing, the service gives
// nothing back, and the tool ends with its true result, no change made
// outside the access.
TEST_F(StrictSessionHoldsTest, ARemoteSessionIsRefusedWhatALocalToolHolds)
{
    const struct {
        const char* title;
        uint8_t controller;
        const char* heldAfter;
        std::vector<std::string> tool;
        uint32_t take, giveBack, target;
    } cases[] = {
        {"Maintenance Mode", 1, "0x0C", {"-c", "-CTR:1", "-DISKS:SCSI-A-0,SCSI-A-1", "-RAID:1", "-NAME:M1"},
         0x0C, 0x0D, 0xFFFF},
        {"the whole configuration", 0, "0x72", {"-c", "-CTR:0", "-DISKS:SCSI-A-0,SCSI-A-1", "-RAID:0", "-NAME:S0"},
         0x72, 0x73, kWholeConfiguration},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RequestHold hold("ostrel", c.heldAfter);
        ASSERT_TRUE(hold.ok());
        ToolChild tool(c.tool, sim.root(), 0, hold.vars());
        ASSERT_TRUE(hold.waitHeld());

        uint16_t id = 0;
        const int fd = loggedIn(id);
        const std::vector<uint8_t> record =
            c.target == kWholeConfiguration ? driveRecord(kWholeConfiguration) : std::vector<uint8_t>{};
        const size_t lines = sim.log().size();
        EXPECT_EQ(CTLERR_ACCESS_OWNED, resultOf(exchange(fd, accessPacket(id, c.take, c.target, record, c.controller))));
        EXPECT_EQ(CTLERR_ACCESS_OWNED,
                  resultOf(exchange(fd, accessPacket(id, c.giveBack, c.target, record, c.controller))));
        EXPECT_EQ(lines, sim.log().size());
        close(fd);
        ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));

        hold.release();
        const ToolResult result = tool.finish();
        EXPECT_EQ(0, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find("INFO: Host Drive #0  created.")) << result.err;
        EXPECT_EQ("", sim.state());  // no fault, nothing held
    }
    for (const LogRecord& r : box->records())
        EXPECT_FALSE(isGiveBack(r)) << r.text;
}

namespace {

// The access packet `p` on another service byte than the cache service's.
Packet onService(Packet p, uint8_t service)
{
    p[35] = service;
    return p;
}

}  // namespace

// The driver runs an IOCTL on every service byte, so the service treats one
// on another service as the access request it is. Beside ostrel, held right
// after its lock of the whole configuration: the session's Maintenance Mode,
// its own lock and its unlock of the tool's lock, on the raw, screen and
// no service, are refused with the library's code and never reach the
// controller; its end gives nothing back, and the tool makes its drive.
TEST_F(StrictSessionHoldsTest, AccessOnAnotherServiceIsRefusedBesideALocalTool)
{
    RequestHold hold("ostrel", "0x72");
    ASSERT_TRUE(hold.ok());
    ToolChild tool({"-c", "-CTR:0", "-DISKS:SCSI-A-0", "-RAID:S", "-NAME:TOOL"}, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ("0 lock all\n", sim.state());

    uint16_t id = 0;
    const int fd = loggedIn(id);
    const size_t lines = sim.log().size();
    const std::vector<uint8_t> all = driveRecord(kWholeConfiguration);
    const struct {
        uint8_t service;
        Packet packet;
    } asks[] = {
        {3, accessPacket(id, 0x0C, 0xFFFF)},
        {11, accessPacket(id, 0x72, kWholeConfiguration, all)},
        {0, accessPacket(id, 0x73, kWholeConfiguration, all)},
    };
    for (const auto& a : asks)
        EXPECT_EQ(CTLERR_ACCESS_OWNED, resultOf(exchange(fd, onService(a.packet, a.service)))) << int{a.service};
    EXPECT_EQ(lines, sim.log().size()) << "nothing sent";
    EXPECT_EQ("0 lock all\n", sim.state());
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    for (const LogRecord& r : box->records())
        EXPECT_FALSE(isGiveBack(r)) << r.text;

    hold.release();
    const ToolResult result = tool.finish();
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("INFO: Host Drive #0  created.")) << result.err;
    EXPECT_EQ("", sim.state());  // no fault, nothing held
}

// A session takes Maintenance Mode on the raw service, the lock of the
// whole configuration on the screen service and the nested access on
// service 0, and drops its connection: the service gives each back at the
// session's end, and a tool's create then runs inside access of its own.
TEST_F(StrictSessionHoldsTest, WhatASessionTookOnAnotherServiceGoesBackAtItsEnd)
{
    uint16_t id = 0;
    const int fd = loggedIn(id);
    ASSERT_EQ(0u, resultOf(exchange(fd, onService(accessPacket(id, 0x0C, 0xFFFF), 3))));
    ASSERT_EQ(0u, resultOf(exchange(fd, onService(accessPacket(id, 0x72, kWholeConfiguration,
                                                               driveRecord(kWholeConfiguration)), 11))));
    ASSERT_EQ(0u, resultOf(exchange(fd, onService(accessPacket(id, 0x70, 0xFFFF), 0))));
    ASSERT_EQ("0 maintenance\n0 access 1\n0 lock all\n", sim.state());
    close(fd);
    ASSERT_TRUE(box->waitForRecord("Session of user admin terminated."));
    for (const char* what : {"the lock of the whole configuration", "1 level(s) of the nested access", "Maintenance Mode"})
        EXPECT_TRUE(logged(gaveBack(what))) << what << "\n" << dump();
    EXPECT_EQ("", sim.state());

    const ToolResult made = RunTool({"-c", "-CTR:0", "-DISKS:SCSI-A-0", "-RAID:S", "-q"}, sim.root());
    EXPECT_EQ(0, made.exitCode) << made.err;
    EXPECT_EQ("", sim.state());
}

// The service stopped while two sessions hold Maintenance Mode, one on each
// controller: it gives both back through the driver's busy answers and
// through a file another program holds for a while, and ends; a file held
// past its grace leaves that controller held, says so, and the service
// still ends in bounded time.
TEST_F(StrictSessionHoldsTest, AStopGivesBackThroughBusyAnswersAndHeldFiles)
{
    enum Obstacle { BUSY, HELD_A_WHILE, HELD_PAST_THE_GRACE };
    const struct {
        const char* title;
        Obstacle obstacle;
    } cases[] = {
        {"busy answers", BUSY},
        {"a file held a while", HELD_A_WHILE},
        {"a file held past the grace", HELD_PAST_THE_GRACE},
    };
    const std::string gaveBack1 = "Gave back Maintenance Mode on controller 1 for the ending session of user admin.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(startServiceForCase(&c == cases));
        uint16_t first = 0, second = 0;
        const int a = loggedIn(first);
        const int b = loggedIn(second);
        ASSERT_EQ(0u, resultOf(exchange(a, accessPacket(first, 0x0C, 0xFFFF))));
        ASSERT_EQ(0u, resultOf(exchange(b, accessPacket(second, 0x0C, 0xFFFF, {}, 1))));
        ASSERT_EQ("0 maintenance\n1 maintenance\n", sim.state());

        std::unique_ptr<FileHolder> holder;
        if (c.obstacle == BUSY)
            ASSERT_TRUE(sim.control("busy 2"));
        else
            holder = std::make_unique<FileHolder>(sim, 0);
        ASSERT_TRUE(holder == nullptr || holder->held());
        const int pid = box->servicePid();
        ASSERT_GT(pid, 0);
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(box->signalService(SIGTERM));
        if (c.obstacle == HELD_A_WHILE) {
            ASSERT_TRUE(kzmtest::waitUntil([&] { return aRequestWaits(pid); }));
            holder->letGo();
        }
        ASSERT_EQ(0, box->serviceExit(std::chrono::seconds(30))) << dump();
        close(a);
        close(b);
        EXPECT_TRUE(logged(gaveBack1)) << dump();
        if (c.obstacle == HELD_PAST_THE_GRACE) {
            // The grace is 10 s; the stop ends soon after it.
            EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(25));
            EXPECT_TRUE(logged("Could not give back Maintenance Mode on controller 0 for the ending session of "
                               "user admin (0x10000010).")) << dump();
            EXPECT_EQ("0 maintenance\n", sim.state());
        } else {
            EXPECT_TRUE(logged(gaveBack("Maintenance Mode"))) << dump();
            EXPECT_EQ("", sim.state());
        }
    }
}

// While a request on controller 0 waits for a file another program holds,
// new logins and another session's access on controller 1 are answered at
// once; the waiting request is answered once the file is free.
TEST_F(StrictSessionHoldsTest, AWaitOnOneControllerDelaysNoLoginAndNoOtherController)
{
    FileHolder holder(sim, 0);
    ASSERT_TRUE(holder.held());
    uint16_t waiting = 0;
    const int a = loggedIn(waiting);
    const Packet enter = accessPacket(waiting, 0x0C, 0xFFFF);
    ASSERT_EQ(static_cast<ssize_t>(enter.size()), send(a, enter.data(), enter.size(), MSG_NOSIGNAL));
    const int pid = box->servicePid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(kzmtest::waitUntil([&] { return aRequestWaits(pid); }));

    // Each exchange waits at most 5 s for its reply.
    uint16_t other = 0;
    const int b = loggedIn(other);
    EXPECT_EQ(0u, resultOf(exchange(b, accessPacket(other, 0x0C, 0xFFFF, {}, 1))));
    EXPECT_EQ(0u, resultOf(exchange(b, accessPacket(other, 0x0D, 0xFFFF, {}, 1))));
    uint16_t third = 0;
    const int d = loggedIn(third);
    EXPECT_NE(0, third);
    EXPECT_EQ("", sim.state());

    holder.letGo();
    EXPECT_EQ(0u, resultOf(receiveReply(a, enter.size(), kzmtest::waitBound)));
    EXPECT_EQ(0u, resultOf(exchange(a, accessPacket(waiting, 0x0D, 0xFFFF))));
    EXPECT_EQ("", sim.state());
    for (int fd : {a, b, d})
        close(fd);
}

namespace {

// The system calls that the threads of process `pid` sleep in, "tid:number" each.
std::string threadCalls(int pid)
{
    std::string calls;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "syscall");
        std::string number;
        in >> number;
        calls += task.path().filename().string() + ":" + number + " ";
    }
    return calls;
}

// True while a thread of process `pid` sleeps in a futex wait: with no
// event watching configured and no request waiting for a lock of its own,
// the service's only such sleep is a thread's wait for its turn on a
// controller that another thread holds.
bool aRequestWaitsItsTurn(int pid)
{
    return (" " + threadCalls(pid)).find(":" + std::to_string(SYS_futex) + " ") != std::string::npos;
}

// Another holder of configuration access, waiting for controller entry 0:
// a process of its own that blocks on the owner lock (the first byte of the
// controller's file) and so takes it the moment no one owns the access, and
// keeps it until it is let go. What the controller held is read when the
// test first sees it in: while it owns the access, no access request of
// another holder goes out.
class OwnerContender {
public:
    explicit OwnerContender(const SimMount& sim) : sim_(sim)
    {
        const std::string path = sim.root() + "/kzmh/0";
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child of a process with threads: system calls only. It
            // keeps none of the test's descriptors, whose locks (a held
            // controller file) would otherwise outlive the test's let-go.
            constexpr int kGotIn = 3;
            if (dup2(ends[1], kGotIn) < 0)
                _exit(1);
            close_range(kGotIn + 1, ~0U, 0);
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_len = 1;
            while (fd >= 0 && fcntl(fd, F_OFD_SETLKW, &range) != 0)
                if (errno != EINTR)
                    _exit(1);
            const char in = 1;
            if (fd >= 0 && write(kGotIn, &in, 1) == 1)
                for (;;)
                    pause();
            _exit(1);
        }
        close(ends[1]);
        gotIn_ = ends[0];
        if (pid_ < 0) {
            close(gotIn_);
            gotIn_ = -1;
        }
    }
    ~OwnerContender()
    {
        stop();
        if (gotIn_ >= 0)
            close(gotIn_);
    }
    OwnerContender(const OwnerContender&) = delete;
    OwnerContender& operator=(const OwnerContender&) = delete;

    // True once it owns the access.
    bool owns()
    {
        if (!owns_ && gotIn_ >= 0) {
            struct pollfd p {gotIn_, POLLIN, 0};
            char in = 0;
            if (poll(&p, 1, 0) == 1 && read(gotIn_, &in, 1) == 1) {
                owns_ = true;
                stateThen_ = sim_.state();
            }
        }
        return owns_;
    }
    // What the controller held when it got in.
    std::string stateThen() { return owns() ? stateThen_ : std::string(); }
    // Ends its wait, or lets go of what it took.
    void stop()
    {
        if (pid_ <= 0)
            return;
        (void)owns();  // what the controller held is read while it still owns
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    const SimMount& sim_;
    pid_t pid_ = -1;
    int gotIn_ = -1;  // the child writes a byte here once it owns
    bool owns_ = false;
    std::string stateThen_;
};

// A request of configuration access, sent by a session once it has its id.
struct AccessTake {
    uint32_t key;
    uint32_t target = 0xFFFF;
    std::vector<uint8_t> param = {};
};

}  // namespace

// A session ends while another session's read holds controller 0 (the
// service is held right after that read's exchange): the ending session's
// give-back waits for its turn, and the thread of the read takes it up while
// another program holds the controller's file, so nothing is written and
// the give-back goes back to the ending session's thread, which waits for
// the file and then gives back. Meanwhile a third holder waits to take the
// access the moment no one owns it. For each give-back a session holds: the
// session owns the controller until its last give-back, everything goes
// back in one record each, no record says that something could not be given
// back, and the controller holds nothing (no fault) when the third holder
// gets in.
TEST_F(StrictSessionHoldsTest, AGiveBackHandedBackUnwrittenGoesBackOnce)
{
    const std::vector<uint8_t> zero = {0};
    const struct {
        const char* title;
        std::vector<AccessTake> takes;
        std::string record;
    } cases[] = {
        {"the nested access", {{0x70}, {0x70}}, "2 level(s) of the nested access"},
        {"Maintenance Mode", {{0x0C}}, "Maintenance Mode"},
        {"the lock of the whole configuration", {{0x72, kWholeConfiguration, driveRecord(kWholeConfiguration)}},
         "the lock of the whole configuration"},
        {"the hot plug", {{0x20}}, "the hot plug"},
        {"the disk change", {{0x20026, 0xFFFF, zero}}, "the disk change"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Key 0x04, which the service never sends itself: the other session's read.
        RequestHold hold("dulm", "0x04");
        ASSERT_TRUE(hold.ok());
        box.reset();
        ASSERT_NO_FATAL_FAILURE(startService(hold.vars()));
        const int pid = box->servicePid();
        ASSERT_GT(pid, 0);

        uint16_t ending = 0, other = 0;
        const int a = loggedIn(ending);
        for (const AccessTake& t : c.takes)
            ASSERT_EQ(0u, resultOf(exchange(a, accessPacket(ending, t.key, t.target, t.param))));
        ASSERT_NE("", sim.state());
        const int b = loggedIn(other);
        Packet read = accessPacket(other, 0x04, 0xFFFF, std::vector<uint8_t>(36));
        read[15] = read[34] = 1;
        ASSERT_EQ(static_cast<ssize_t>(read.size()), send(b, read.data(), read.size(), MSG_NOSIGNAL));
        ASSERT_TRUE(hold.waitHeld());

        close(a);
        ASSERT_TRUE(kzmtest::waitUntil([&] { return aRequestWaitsItsTurn(pid); }))
            << "the ending session's give-back waits for its turn; threads: " << threadCalls(pid);
        FileHolder holder(sim, 0);
        ASSERT_TRUE(holder.held());
        OwnerContender contender(sim);
        hold.release();
        EXPECT_EQ(0u, resultOf(receiveReply(b, read.size(), kzmtest::waitBound))) << "the other session's read";
        ASSERT_TRUE(kzmtest::waitUntil([&] { return aRequestWaits(pid); }))
            << "the give-back, handed back, waits for the file; threads: " << threadCalls(pid);
        EXPECT_FALSE(contender.owns()) << "the ending session still owns the controller: " << contender.stateThen();
        holder.letGo();

        ASSERT_TRUE(box->waitForRecord("Session of user admin terminated.")) << dump();
        EXPECT_TRUE(kzmtest::waitUntil([&] { return contender.owns(); })) << "the access is free at the end";
        contender.stop();
        EXPECT_EQ("", contender.stateThen()) << "held when the third holder got in";
        std::vector<std::string> given;
        for (const LogRecord& r : box->records())
            if (isGiveBack(r))
                given.push_back(r.text);
        EXPECT_EQ(std::vector<std::string>{gaveBack(c.record)}, given) << dump();
        EXPECT_EQ("", sim.state());
        close(b);
    }
}

// Four sessions take levels of the nested access on controller 0 and end,
// round after round, while a local program reads the controller in a loop
// (an administrator's status loop beside remote consoles; a session's take
// is refused while another session owns the access): every level a session
// took goes back at its end, no record says one could not be given back,
// and nothing is left on the controller.
TEST_F(StrictSessionHoldsTest, SessionsEndingBesideALocalReaderGiveBackEveryLevel)
{
    constexpr int SESSIONS = 4, ROUNDS = 5, LEVELS = 3;
    std::atomic<bool> reading{true};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (reading.load()) {
            std::vector<uint8_t> board;
            CtlCommand cmd;
            CtlRequest r;
            prepareIoctlRead(0x28, 84, board, cmd, r);
            if (local_request(0, 0, &r) == CTL_OK)
                ++reads;
            // This pause is about time itself: it is the load's pace (a
            // status loop's next run comes a moment after the last, and the
            // service's own requests get the file in between), not a wait
            // for a condition; the test waits on the service's records, then
            // reads the emulator's state.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::mutex connecting;  // the sandbox connects for one thread at a time
    std::atomic<long> taken{0};
    std::atomic<int> done{0};
    std::vector<std::thread> sessions;
    for (int s = 0; s < SESSIONS; ++s)
        sessions.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round, ++done) {
                uint16_t id = 0;
                int fd = -1;
                {
                    std::lock_guard<std::mutex> one(connecting);
                    fd = loggedIn(id);
                }
                for (int level = 0; level < LEVELS; ++level)
                    if (resultOf(exchange(fd, accessPacket(id, 0x70, 0xFFFF))) == 0)
                        ++taken;
                close(fd);
            }
        });
    // The service's records are read all along: the system log's socket
    // takes only a few that nobody reads.
    const auto ends = [&] {
        int n = 0;
        for (const LogRecord& r : box->records())
            n += r.text == "Session of user admin terminated." ? 1 : 0;
        return n;
    };
    const bool allEnded =
        kzmtest::waitUntil([&] { return ends() == SESSIONS * ROUNDS && done.load() == SESSIONS * ROUNDS; }, 60000);
    reading = false;
    reader.join();
    for (std::thread& t : sessions)
        t.join();
    ASSERT_TRUE(allEnded) << dump();
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(taken.load(), 0);

    long given = 0;
    for (const LogRecord& r : box->records()) {
        EXPECT_NE(0u, r.text.rfind("Could not give back ", 0)) << "a level left that no program owns: " << r.text;
        unsigned levels = 0;
        if (std::sscanf(r.text.c_str(), "Gave back %u level(s) of the nested access", &levels) == 1)
            given += levels;
    }
    EXPECT_EQ(taken.load(), given) << dump();
    EXPECT_EQ("", sim.state());
}
