// A remote console's request on a controller whose file another program
// holds: the real detached dulm answers it busy within the console's reply
// deadline, through the library's own client module, and the console's
// session goes on. The event thread watches the same controller meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "byte_order.h"
#include "ctl_commands.h"
#include "daemon_sandbox.h"
#include "remote_client.h"
#include "request_handler.h"
#include "sim_mount.h"
#include "tcp_module.h"
#include "tool_process.h"
#include "xport.h"
#include "xport_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The service on the emulator's default scenario, admin with full access,
// its event thread reading the first controller's file every second.
struct RemoteDeadline : ::testing::Test {
    SimMount sim;
    DaemonSandbox box;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        box.procRoot = sim.root();
        box.shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
        box.config = "user admin access full\ntarget 127.0.0.2\n";  // an event thread on the same file
        ASSERT_TRUE(box.start({"-i", "1"}));
        ASSERT_EQ(0, box.foregroundExit()) << box.standardError();
        ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    }
};

// A test about time: the answer is due at the service's deadline for a
// remote request, and must come before the console's own.
TEST_F(RemoteDeadline, AHeldControllerIsAnsweredBusyInTimeAndTheSessionGoesOn)
{
    const int probe = box.connectFrom("127.0.0.1");  // the client module connects once
    ASSERT_GE(probe, 0);
    close(probe);

    CtlResult before = 1, busy = CTL_OK, after = 1;
    Clock::duration waited{};
    ASSERT_TRUE(box.inNetwork([&] {
        openRemoteMachine("127.0.0.1");
        if (xport_open_interface(1, "127.0.0.1", "admin", "secret") != CTL_OK)
            return;
        uint8_t board[84] = {};
        before = ctl_get_board_info(0, board);
        // Another program holds controller 0's file.
        const int held = open((sim.root() + "/kzmh/0").c_str(), O_RDONLY | O_CLOEXEC);
        if (held < 0 || flock(held, LOCK_EX) != 0)
            return;
        const auto sent = Clock::now();
        busy = ctl_get_board_info(0, board);
        waited = Clock::now() - sent;
        flock(held, LOCK_UN);
        close(held);
        after = ctl_get_board_info(0, board);
        xport_close();
        xport_reset();
    }));
    ASSERT_EQ(CTL_OK, before);
    // The errno class with EBUSY, which the console shows as "The controller
    // is busy with another program's request.", as it does for a local one.
    EXPECT_EQ(CTLERR_ERRNO + EBUSY, busy);
    EXPECT_GE(waited, std::chrono::milliseconds(REMOTE_REQUEST_DEADLINE_MS));
    EXPECT_LT(waited, std::chrono::milliseconds(TCP_RECEIVE_DEADLINE_MS));
    EXPECT_EQ(CTL_OK, after) << "the same session, once the file is free";
    EXPECT_TRUE(box.waitForRecord("User admin logged out."));
}

// The board information of controller 0 (an IOCTL read of key 0x28, 84
// bytes) asked with a raw packet of the remote protocol.
Packet boardInfoPacket(uint16_t id)
{
    Packet p = accessPacket(id, 0x28, 0xFFFF, std::vector<uint8_t>(84));
    p[15] = p[34] = 1;  // read-only flags
    return p;
}

// The driver answers busy to every write (some 60,000 a minute for each
// program that keeps asking) while two remote sessions and a local tool
// ask for controller 0: each session's request is answered busy within the
// service's deadline, however the two queue for the controller, and its
// session goes on once the driver takes requests again; the tool says the
// controller is busy after its 40 seconds. A test about time: it measures
// when the answers come, and takes the tool's 40 seconds in full, since no
// knob of a process shortens them.
TEST_F(RemoteDeadline, ABusyDriverIsAnsweredBusyInTimeRemotelyAndLocally)
{
    // The second session speaks the protocol itself.
    const int raw = box.connectFrom("127.0.0.1");
    ASSERT_GE(raw, 0);
    const Packet login = exchange(raw, loginPacket("admin", "secret"));
    ASSERT_GE(login.size(), 57u);
    const uint16_t id = wire::get16(login.data(), 14);
    ASSERT_EQ(0u, resultOf(exchange(raw, boardInfoPacket(id))));

    CtlResult before = 1, busy = CTL_OK, after = 1;
    Clock::duration libraryWaited{}, rawWaited{};
    uint32_t rawBusy = 0, rawAfter = 1;
    ASSERT_TRUE(box.inNetwork([&] {
        openRemoteMachine("127.0.0.1");
        if (xport_open_interface(1, "127.0.0.1", "admin", "secret") != CTL_OK)
            return;
        uint8_t board[84] = {};
        before = ctl_get_board_info(0, board);
        if (!sim.control("busy 4000000000"))
            return;
        const auto sent = Clock::now();
        std::thread second([&] {
            const Packet p = boardInfoPacket(id);
            if (send(raw, p.data(), p.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(p.size()))
                rawBusy = resultOf(receiveReply(raw, p.size(), TCP_RECEIVE_DEADLINE_MS));
            rawWaited = Clock::now() - sent;
        });
        ToolChild tool({"-s"}, sim.root());
        busy = ctl_get_board_info(0, board);
        libraryWaited = Clock::now() - sent;
        second.join();
        const ToolResult local = tool.finish();
        const auto toolTook = Clock::now() - sent;
        EXPECT_EQ(1, local.exitCode);
        EXPECT_NE(std::string::npos, local.err.find("busy with another program's request")) << local.err;
        EXPECT_GE(toolTook, std::chrono::milliseconds(DRV_LOCK_WAIT_MS));
        EXPECT_LT(toolTook, std::chrono::milliseconds(DRV_LOCK_WAIT_MS + 10000));

        ASSERT_TRUE(sim.control("busy 0"));
        after = ctl_get_board_info(0, board);
        rawAfter = resultOf(exchange(raw, boardInfoPacket(id)));
        xport_close();
        xport_reset();
    }));
    close(raw);
    ASSERT_EQ(CTL_OK, before);
    for (const auto& [title, result, waited] : {std::tuple{"the library's session", busy, libraryWaited},
                                                std::tuple{"the raw session", CtlResult{rawBusy}, rawWaited}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(CTLERR_ERRNO + EBUSY, result);
        EXPECT_GE(waited, std::chrono::milliseconds(REMOTE_REQUEST_DEADLINE_MS));
        EXPECT_LT(waited, std::chrono::milliseconds(REMOTE_REQUEST_DEADLINE_MS + 5000));
    }
    EXPECT_EQ(CTL_OK, after) << "the sessions go on once the driver takes requests";
    EXPECT_EQ(0u, rawAfter);
    EXPECT_TRUE(box.waitForRecord("User admin logged out."));
}

}  // namespace
