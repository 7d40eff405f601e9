// One controller file used at once by several threads and processes: every
// request reads its own reply; a request that cannot get the file within
// the lock wait fails with the errno class and EBUSY and writes nothing.
#include "ctl_commands.h"
#include "ctl_driver_requests.h"
#include "driver_io.h"
#include "sim_suite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const CtlResult kBusyCode = CTLERR_ERRNO + EBUSY;

// Two controllers; the driver-level replies differ from each other in the
// bytes the library reads, so that a reply read by the wrong request shows.
const char* kSharedScenario = R"({
  "controllerCount": 7,
  "driverVersion": 770,
  "controllers": [
    {"entry": 0, "channels": [{"devices": [{"target": 0}]}]},
    {"entry": 2}
  ]
})";

class SharedController : public SimSuite {
protected:
    static void SetUpTestSuite() { mountWith(kSharedScenario); }
    static void TearDownTestSuite() { unmount(); }
    void TearDown() override { drvSetLockWait(0); }

    // The first controller's file, opened for a lock of the test's own.
    static int openEntry0() { return open((sim().root() + "/kzmh/0").c_str(), O_RDONLY | O_CLOEXEC); }
};

// What a quiet run reads on controller 0.
struct QuietReplies {
    uint16_t version = 0;
    uint16_t count = 0;
    OsVersionInfo os{};
    uint8_t board[84] = {};
};

// Reads the four requests on controller 0.
bool readAll(QuietReplies& r)
{
    r = QuietReplies{};
    return ctl_get_driver_version(0, &r.version) == CTL_OK && ctl_get_controller_count(&r.count) == CTL_OK &&
           ctl_get_os_version(&r.os) == CTL_OK && ctl_get_board_info(0, r.board) == CTL_OK;
}

// Rounds of the four requests; the number of rounds whose replies differ
// from the quiet run's.
int mismatches(const QuietReplies& quiet, int rounds)
{
    int wrong = 0;
    for (int i = 0; i < rounds; ++i) {
        QuietReplies r;
        if (!readAll(r) || r.version != quiet.version || r.count != quiet.count ||
            std::memcmp(&r.os, &quiet.os, sizeof r.os) != 0 ||
            std::memcmp(r.board, quiet.board, sizeof r.board) != 0)
            ++wrong;
    }
    return wrong;
}

}  // namespace

// Threads of this process and forked processes send requests to controller 0
// at once; each reads the reply to its own request, as a quiet run does.
TEST_F(SharedController, ThreadsAndProcessesReadTheirOwnReplies)
{
    QuietReplies quiet;
    ASSERT_TRUE(readAll(quiet));
    ASSERT_EQ(quiet.version, 770);
    ASSERT_EQ(quiet.count, 7);
    constexpr int kRounds = 120;

    // Processes first (a fork copies only the forking thread).
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(std::min(mismatches(quiet, kRounds), 100));
        children.push_back(pid);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { wrong += mismatches(quiet, kRounds); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << "rounds of this process's threads with another request's reply";
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds of a forked process with another request's reply";
    }
}

// While another description holds the file, a request waits for the lock
// wait and then fails with EBUSY without writing anything; another
// controller's file is served meanwhile; a program that stops waits no more.
TEST_F(SharedController, HeldFileFailsWithBusyAfterTheLockWait)
{
    const int fd = openEntry0();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    drvSetLockWait(300);
    const size_t before = logSize();
    uint16_t version = 0;
    EXPECT_EQ(ctl_get_driver_version(0, &version), kBusyCode);
    uint16_t count = 0;
    EXPECT_EQ(ctl_get_controller_count(&count), kBusyCode) << "the count travels through the first file too";
    uint8_t board[84] = {};
    EXPECT_EQ(ctl_get_board_info(0, board), kBusyCode);
    EXPECT_EQ(logSize(), before) << "nothing written to a file another request holds";
    EXPECT_EQ(ctl_get_driver_version(1, &version), CTL_OK) << "controller 1 has a file of its own";
    EXPECT_EQ(version, 770);

    // The stop flag ends the wait at once, whatever the lock wait.
    drvSetLockWait(0);
    std::atomic<int> stopping{1};
    drvSetBusyGiveUp(&stopping);
    EXPECT_EQ(ctl_get_driver_version(0, &version), kBusyCode);
    drvSetBusyGiveUp(nullptr);

    // A request that waits goes on once the holder lets go.
    std::atomic<bool> started{false};
    CtlResult waited = CTLERR_NOT_SERVED;
    std::thread waiter([&] {
        started = true;
        waited = ctl_get_driver_version(0, &version);
    });
    while (!started)
        std::this_thread::yield();
    ASSERT_EQ(flock(fd, LOCK_UN), 0);
    waiter.join();
    EXPECT_EQ(waited, CTL_OK);
    EXPECT_EQ(version, 770);
    close(fd);
}

// A driver that answers busy counts against the same wait as another
// request's lock, measured from the start of the exchange: a request that
// waited for the lock half of that time and then met a busy driver fails
// busy once the whole wait has passed, not a whole wait later, and one under
// a thread's deadline by that deadline; neither writes anything. The driver
// free again, the request goes through. A test about time: it measures when
// the answers come, and lets go of the lock halfway by the clock.
TEST_F(SharedController, BusyDriverCountsAgainstTheLockWait)
{
    using Clock = std::chrono::steady_clock;
    const auto wait = std::chrono::seconds(4);
    drvSetLockWait(static_cast<int>(std::chrono::milliseconds(wait).count()));
    const int fd = openEntry0();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_TRUE(sim().control("busy 4000000000"));
    const size_t before = logSize();
    uint16_t version = 0;
    CtlResult waited = CTL_OK;
    const auto start = Clock::now();
    std::thread request([&] { waited = ctl_get_driver_version(0, &version); });
    std::this_thread::sleep_until(start + wait / 2);
    ASSERT_EQ(flock(fd, LOCK_UN), 0);
    close(fd);
    request.join();
    const auto answered = Clock::now();
    EXPECT_EQ(waited, kBusyCode);
    EXPECT_GE(answered - start, wait);
    EXPECT_LT(answered - start, wait + wait / 3) << "the busy driver had a wait of its own";

    const auto deadlineAt = Clock::now() + std::chrono::milliseconds(500);
    {
        const DrvWaitDeadline deadline(deadlineAt);
        EXPECT_EQ(ctl_get_driver_version(0, &version), kBusyCode);
    }
    EXPECT_GE(Clock::now(), deadlineAt);
    EXPECT_LT(Clock::now(), deadlineAt + wait) << "answered by the thread's deadline";
    EXPECT_EQ(logSize(), before) << "nothing written to a busy driver";

    ASSERT_TRUE(sim().control("busy 0"));
    EXPECT_EQ(ctl_get_driver_version(0, &version), CTL_OK);
    EXPECT_EQ(version, 770);
}
