// A remote console's request on a controller whose file another program
// holds: the real detached dulm answers it busy within the console's reply
// deadline, through the library's own client module, and the console's
// session goes on. The event thread watches the same controller meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "ctl_commands.h"
#include "daemon_sandbox.h"
#include "remote_client.h"
#include "request_handler.h"
#include "sim_mount.h"
#include "tcp_module.h"
#include "xport.h"
#include "xport_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// A test about time: the answer is due at the service's deadline for a
// remote request, and must come before the console's own.
TEST(RemoteDeadline, AHeldControllerIsAnsweredBusyInTimeAndTheSessionGoesOn)
{
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    DaemonSandbox box;
    box.procRoot = sim.root();
    box.shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
    box.config = "user admin access full\ntarget 127.0.0.2\n";  // an event thread on the same file
    ASSERT_TRUE(box.start({"-i", "1"}));
    ASSERT_EQ(0, box.foregroundExit()) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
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

}  // namespace
