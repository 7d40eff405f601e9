// The service's way to the controllers under many threads at once, against
// the emulator: every request gets its own reply (a write is never followed
// by another thread's read on the same controller file), none is lost or
// carried out twice, and the requests of one controller's file that wait
// while another thread holds it are carried out by the holder or handed on;
// an access request handed on is noted once, by the try that ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "access_owner.h"
#include "byte_order.h"
#include "ctl_request.h"
#include "driver_access.h"
#include "ioctl_read.h"
#include "local_module.h"
#include "sim_mount.h"
#include "wait_until.h"

namespace {

// The parameter bytes of an IOCTL read through the service's driver access,
// for an owner of its own as a session's; with `files`, as the connection
// threads send it, leaving the read file to the caller.
CtlResult ioctlRead(uint16_t controller, uint32_t key, uint16_t size, std::vector<uint8_t>& param,
                    DrvFiles* files = nullptr)
{
    CtlCommand cmd;
    CtlRequest r;
    prepareIoctlRead(key, size, param, cmd, r);
    CtlAccessOwner owner;
    return driver_request(controller, &r, files, &owner);
}

// The number of open descriptors of this process.
size_t openDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// IOCTL reads of `key` in the emulator's log.
long loggedReads(const SimMount& sim, uint32_t key)
{
    char field[32];
    std::snprintf(field, sizeof field, "\t%u\t0x%08X\t", unsigned{CTLOP_IOCTL}, key);  // opcode, key
    long n = 0;
    for (const std::string& line : sim.log())
        if (line.find(field) != std::string::npos)
            ++n;
    return n;
}

// The service's driver access in this process, on a mounted emulator.
struct DriverAccess : ::testing::Test {
    SimMount sim;
    int handle = -1;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        sim.exportRoot();
        uint8_t access = 0xFF;
        ASSERT_EQ(CTL_OK, local_open(LOCAL_INTERFACE_NAME, &access, &handle, nullptr, nullptr));
    }
    void TearDown() override { EXPECT_EQ(CTL_OK, local_close(handle)); }
};

TEST_F(DriverAccess, ManyThreadsOnTwoControllersEachGetTheirOwnReplies)
{

    // Two reads per controller whose answers differ, so that a reply meant
    // for another thread shows in its bytes.
    struct Read {
        uint16_t controller;
        uint32_t key;
        uint16_t size;
        std::vector<uint8_t> expected;
    };
    std::vector<Read> reads = {{0, 0x28, 84, {}}, {0, 0x04, 36, {}}, {1, 0x28, 84, {}}, {1, 0x04, 36, {}}};
    for (Read& r : reads)
        ASSERT_EQ(CTL_OK, ioctlRead(r.controller, r.key, r.size, r.expected));
    ASSERT_NE(reads[0].expected, reads[2].expected);
    const long boardBefore = loggedReads(sim, 0x28), cacheBefore = loggedReads(sim, 0x04);
    int expectedCount = 0;
    ASSERT_EQ(CTL_OK, driver_controller_count(&expectedCount));

    // Twelve threads, three per read, so that several wait for each
    // controller at once; one more asks for the controller count, which
    // travels through the first controller's file as well.
    constexpr int THREADS_PER_READ = 3, ROUNDS = 40;
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const Read& r : reads)
        for (int t = 0; t < THREADS_PER_READ; ++t)
            threads.emplace_back([&, r, t] {
                while (!go.load())
                    std::this_thread::yield();
                std::vector<uint8_t> got;
                // Every other thread sends as a connection thread does: the
                // write file opened before its turn, the read file closed
                // after it, while other threads already use the controller.
                const bool keepFiles = t % 2 == 1;
                for (int i = 0; i < ROUNDS; ++i) {
                    DrvFiles files;
                    if (ioctlRead(r.controller, r.key, r.size, got, keepFiles ? &files : nullptr) != CTL_OK ||
                        got != r.expected || files.writeFd != -1 || (files.readFd >= 0) != keepFiles)
                        ++wrong;
                    drvCloseFiles(files);
                }
            });
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < ROUNDS; ++i) {
            int count = -1;
            if (driver_controller_count(&count) != CTL_OK || count != expectedCount)
                ++wrong;
        }
    });
    const size_t descriptors = openDescriptors();
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(descriptors, openDescriptors());  // no driver file stayed open

    // Each request reached the emulator exactly once.
    const long perKey = 2L * THREADS_PER_READ * ROUNDS;
    EXPECT_EQ(perKey, loggedReads(sim, 0x28) - boardBefore);
    EXPECT_EQ(perKey, loggedReads(sim, 0x04) - cacheBefore);
}

// Requests refused before a file is opened: a controller without a driver
// entry, a service the driver does not take, and a request without an owner.
TEST_F(DriverAccess, ARefusedCommandOpensNoFile)
{
    const size_t lines = sim.log().size();
    const size_t descriptors = openDescriptors();
    std::vector<uint8_t> got;
    DrvFiles files;
    // A controller without a driver entry, then a service the driver does not take.
    EXPECT_EQ(CTLERR_ERRNO + ENOENT, ioctlRead(7, 0x28, 84, got, &files));
    EXPECT_EQ(-1, files.writeFd);
    EXPECT_EQ(-1, files.readFd);
    CtlCommand cmd;
    cmd.opcode = 6;
    CtlRequest r;
    r.function = CTLFN_COMMAND;
    r.service = 5;
    r.length = CTL_COMMAND_WIRE_SIZE;
    r.buffer = &cmd;
    CtlAccessOwner owner;
    EXPECT_EQ(CTLERR_NOT_SERVED, driver_request(0, &r, &files, &owner));
    EXPECT_EQ(-1, files.writeFd);
    EXPECT_EQ(-1, files.readFd);
    // A request without an owner: none is shared between threads.
    std::vector<uint8_t> board;
    CtlRequest read;
    prepareIoctlRead(0x28, 84, board, cmd, read);
    EXPECT_EQ(CTLERR_BAD_ARGUMENT, driver_request(0, &read, &files, nullptr));
    EXPECT_EQ(-1, files.writeFd);
    EXPECT_EQ(-1, files.readFd);
    EXPECT_EQ(descriptors, openDescriptors());
    EXPECT_EQ(lines, sim.log().size());
}

// While another program holds controller 0's file, requests of several
// threads, each with a deadline of its own, are all answered busy, none
// before its deadline, whether it waited for the service's turn or for the
// file, and nothing reaches the controller; controller 1 is served all
// along. Once the file is free, requests on controller 0 are served again.
// A test about time: it measures when each answer comes.
TEST_F(DriverAccess, RequestsWithADeadlineAreAnsweredBusyByIt)
{
    std::vector<uint8_t> board;
    ASSERT_EQ(CTL_OK, ioctlRead(0, 0x28, 84, board));

    const int held = open((sim.root() + "/kzmh/0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    const long boardReads = loggedReads(sim, 0x28);

    // Deadlines apart, so that some give up in the line for the turn and one
    // holding the turn, waiting for the file.
    using Clock = std::chrono::steady_clock;
    constexpr int THREADS = 4;
    const auto start = Clock::now();
    std::vector<Clock::time_point> deadlines, answered(THREADS);
    std::vector<CtlResult> results(THREADS, CTL_OK);
    for (int i = 0; i < THREADS; ++i)
        deadlines.push_back(start + std::chrono::milliseconds(300 + 150 * i));
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            const DrvWaitDeadline deadline(deadlines[i]);
            std::vector<uint8_t> got;
            DrvFiles files;  // as a connection thread sends it
            results[i] = ioctlRead(0, 0x28, 84, got, &files);
            answered[i] = Clock::now();
            drvCloseFiles(files);
        });
    std::vector<uint8_t> other;
    EXPECT_EQ(CTL_OK, ioctlRead(1, 0x28, 84, other)) << "controller 1 has a file of its own";
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < THREADS; ++i) {
        EXPECT_EQ(CTLERR_ERRNO + EBUSY, results[i]) << i;
        EXPECT_GE(answered[i], deadlines[i]) << i;
        EXPECT_LT(answered[i], deadlines[i] + std::chrono::seconds(5)) << i;
    }
    EXPECT_EQ(boardReads + 1, loggedReads(sim, 0x28)) << "controller 1's read alone: nothing sent to controller 0";

    // The line for controller 0 holds no trace of the requests that left it.
    ASSERT_EQ(0, flock(held, LOCK_UN));
    close(held);
    threads.clear();
    std::atomic<int> wrong{0};
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&] {
            const DrvWaitDeadline deadline(Clock::now() + std::chrono::seconds(20));
            std::vector<uint8_t> got;
            if (ioctlRead(0, 0x28, 84, got) != CTL_OK || got != board)
                ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

// One access request of controller 0: an IOCTL of the cache service that
// changes the controller, `param` as its record.
struct AccessRequest {
    uint32_t key;
    uint32_t target = CTL_TARGET_CONTROLLER;
    std::vector<uint8_t> param = {};

    // Sends it for `owner`, as the session's requests go out.
    CtlResult send(CtlAccessOwner& owner) const
    {
        CtlCommand cmd;
        CtlRequest r;
        std::vector<uint8_t> record;
        prepareIoctlRead(key, static_cast<uint16_t>(param.size()), record, cmd, r, target);
        record = param;
        cmd.param = record.empty() ? nullptr : record.data();
        r.readOnly = 0;
        CtlOwnerScope scope(&owner);
        return local_request(0, 0, &r);
    }
};

// The lock record of host drive d.
std::vector<uint8_t> driveWord(uint32_t d)
{
    std::vector<uint8_t> w(4);
    wire::put32(w.data(), 0, d);
    return w;
}

// What an owner holds on controller 0, as the state file words it.
std::string heldText(const CtlAccessOwner& owner)
{
    const CtlAccessHolds h = owner.held(0);
    std::string t;
    if (h.maintenance)
        t += "maintenance ";
    if (h.nesting != 0)
        t += "access " + std::to_string(h.nesting) + " ";
    for (uint32_t d : h.locks)
        t += "lock " + std::to_string(d) + " ";
    if (h.hotPlug)
        t += "hotplug ";
    if (h.diskChange)
        t += "diskchange ";
    return t;
}

// True while thread `tid` of this process sleeps in a futex wait: a thread
// that waits for its turn on a controller waits on its condition there.
bool waitsInFutex(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_futex;
}

// A session's access request waits for controller 0 behind another thread;
// when that thread takes it up, another program holds the file, so nothing
// is written and the request goes back to the session's thread, which
// carries it out once the file is free. The session's holds change once,
// by the try that reached the controller, and the session owns the
// controller all along: for each give-back a session holds, and for a take.
TEST_F(DriverAccess, AnAccessRequestHandedBackIsNotedOnceByTheTryThatEndsIt)
{
    const std::vector<uint8_t> zero = {0};
    const struct {
        const char* title;
        std::vector<AccessRequest> taken;  // by the session before
        AccessRequest queued;
        std::string before;  // the session's holds before, and after the try handed back
        std::string after;   // once the request reached the controller
        std::string state;   // the controller's then
        std::vector<AccessRequest> rest;  // gives back what is left
    } cases[] = {
        {"the nested access", {{0x70}, {0x70}}, {0x71}, "access 2 ", "access 1 ", "0 access 1\n", {{0x71}}},
        {"Maintenance Mode", {{0x0C}}, {0x0D}, "maintenance ", "", "", {}},
        {"the lock of host drive 1", {{0x72, 1, driveWord(1)}}, {0x73, 1, driveWord(1)}, "lock 1 ", "", "", {}},
        {"the hot plug", {{0x20}}, {0x21}, "hotplug ", "", "", {}},
        {"the disk change", {{0x20026, CTL_TARGET_CONTROLLER, zero}}, {0x20027, CTL_TARGET_CONTROLLER, zero},
         "diskchange ", "", "", {}},
        {"a take of the nested access", {}, {0x70}, "", "access 1 ", "0 access 1\n", {{0x71}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CtlAccessOwner session;
        for (const AccessRequest& a : c.taken)
            ASSERT_EQ(CTL_OK, a.send(session));
        ASSERT_EQ(c.before, heldText(session));

        // Each try of the session's request notes what the session holds then.
        struct Try {
            std::thread::id thread;
            CtlResult result;
            std::string held;
            bool owned;
        };
        std::vector<Try> tries;
        std::atomic<bool> entered{false};
        std::promise<void> letGo;
        bool goSent = false;
        std::atomic<pid_t> waiterTid{0};
        CtlResult answer = 1;
        int heldFile = -1;
        std::thread holder, waiter;
        // However the case ends, the threads are let go and collected.
        const auto letEveryoneGo = [&] {
            if (!goSent)
                letGo.set_value();
            goSent = true;
            if (heldFile >= 0)
                close(heldFile);
            heldFile = -1;
            for (std::thread* t : {&holder, &waiter})
                if (t->joinable())
                    t->join();
        };
        struct AtTheEnd {
            std::function<void()> run;
            ~AtTheEnd() { run(); }
        } collect{letEveryoneGo};

        // Another thread holds controller 0 until the test lets it go.
        holder = std::thread([&, go = letGo.get_future()] {
            (void)driver_call(0, [&] {
                entered = true;
                go.wait();
                return CTL_OK;
            });
        });
        ASSERT_TRUE(kzmtest::waitUntil([&] { return entered.load(); }));
        // The session's request waits for its turn, as a session's give-back
        // at its end goes out.
        waiter = std::thread([&] {
            waiterTid = static_cast<pid_t>(syscall(SYS_gettid));
            answer = driver_call(0, [&] {
                const CtlResult rc = c.queued.send(session);
                tries.push_back({std::this_thread::get_id(), rc, heldText(session), session.owns(0)});
                return rc;
            });
        });
        ASSERT_TRUE(kzmtest::waitUntil([&] { return waiterTid.load() != 0 && waitsInFutex(waiterTid.load()); }))
            << "the session's request waits for its turn";

        // Another program takes the file; the holder takes the request up,
        // tries it once and hands it back unwritten.
        heldFile = open((sim.root() + "/kzmh/0").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(heldFile, 0);
        ASSERT_EQ(0, flock(heldFile, LOCK_EX));
        const std::thread::id holderId = holder.get_id();
        letGo.set_value();
        goSent = true;
        holder.join();
        ASSERT_EQ(1u, tries.size());
        EXPECT_EQ(holderId, tries[0].thread) << "tried by the thread that held the controller";
        EXPECT_EQ(CTLERR_ERRNO + EBUSY, tries[0].result);
        EXPECT_EQ(c.before, tries[0].held) << "an unwritten try that is tried again changes nothing";
        EXPECT_TRUE(tries[0].owned) << "the session still owns the controller";

        // The file free, the session's own thread carries the request out.
        close(heldFile);
        heldFile = -1;
        waiter.join();
        EXPECT_EQ(CTL_OK, answer);
        ASSERT_EQ(2u, tries.size());
        EXPECT_EQ(CTL_OK, tries[1].result);
        EXPECT_EQ(c.after, tries[1].held);
        EXPECT_EQ(!c.after.empty(), tries[1].owned) << "the session owns the controller while it holds access";
        EXPECT_EQ(c.state, sim.state());

        for (const AccessRequest& a : c.rest)
            ASSERT_EQ(CTL_OK, a.send(session));
        EXPECT_EQ("", heldText(session));
        EXPECT_FALSE(session.owns(0));
        EXPECT_EQ("", sim.state());
    }
}

}  // namespace
