// One owner of configuration access per controller, against the emulator:
// another description's access requests are refused without being sent,
// the lock lasts from the first access request of a sequence to its last
// give-back, survives the close of other descriptors of the file, is free
// once its owner's description closes or its process dies, and a forked
// child neither owns nor keeps its parent's lock alive. One change in several
// access steps keeps the lock between them. A stale hold of a
// program that died is still given back.
#include "access_owner.h"
#include "byte_order.h"
#include "ctl_driver_records.h"
#include "local_module.h"
#include "sim_suite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* kOwnerScenario = R"({"controllers": [
  {"entry": 0, "profile": "new", "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]},
  {"entry": 1, "profile": "new"}]})";

// One library request with the buffers it points to.
struct Request {
    CtlRequest r;
    CtlCommand cmd;
    std::vector<uint8_t> data;
};

// An IOCTL that changes the controller, `param` bytes as its record.
Request ioctl(uint32_t key, uint32_t target, std::vector<uint8_t> param = {})
{
    Request q;
    q.data = std::move(param);
    q.cmd.opcode = CTLOP_IOCTL;
    q.cmd.size = static_cast<uint16_t>(q.data.size());
    q.cmd.key = key;
    q.cmd.target = target;
    q.cmd.param = q.data.empty() ? nullptr : q.data.data();
    q.r.function = CTLFN_COMMAND;
    q.r.service = CTLSVC_CACHE;
    q.r.length = CTL_COMMAND_WIRE_SIZE;
    return q;
}

// The lock (0x72) or unlock (0x73) of host drive d.
Request driveLock(uint32_t key, uint32_t d)
{
    std::vector<uint8_t> record(4);
    wire::put32(record.data(), 0, d);
    return ioctl(key, d, record);
}

// A lock (flag 1) or unlock of host drives in the driver (function 17).
Request driverDrives(uint8_t flag, std::vector<uint16_t> drives)
{
    Request q;
    q.data.resize(2 * drives.size());
    for (size_t i = 0; i < drives.size(); ++i)
        wire::put16(q.data.data(), 2 * i, drives[i]);
    q.r.function = CTLFN_LOCK_HOST_DRIVES;
    q.r.service = flag;
    q.r.length = static_cast<uint16_t>(q.data.size());
    return q;
}

// A lock (flag 1) or unlock of a channel in the driver (function 18).
Request driverChannel(uint8_t flag, uint8_t channel)
{
    Request q;
    q.r.function = CTLFN_LOCK_CHANNEL;
    q.r.service = flag;
    q.r.info = channel;
    return q;
}

// The reset of a host drive's access (opcode 6, the host drive in the size field).
Request accessReset(uint16_t d)
{
    Request q;
    q.cmd.opcode = CTLOP_ACCESS_RESET;
    q.cmd.size = d;
    q.r.function = CTLFN_COMMAND;
    q.r.service = CTLSVC_CACHE;
    q.r.length = CTL_COMMAND_WIRE_SIZE;
    return q;
}

// Sends the request to controller 0 (or `controller`) for `owner`
// (nullptr: the calling thread's own).
CtlResult send(Request q, CtlAccessOwner* owner = nullptr, uint16_t controller = 0)
{
    if (q.r.function == CTLFN_COMMAND)
        q.r.buffer = &q.cmd;
    else
        q.r.buffer = q.data.empty() ? nullptr : q.data.data();
    return local_request_files(0, controller, &q.r, nullptr, owner);
}

Request enter() { return ioctl(0x0C, CTL_TARGET_CONTROLLER); }
Request leave() { return ioctl(0x0D, CTL_TARGET_CONTROLLER); }

class AccessOwnerE2E : public SimSuite {
protected:
    static void SetUpTestSuite() { mountWith(kOwnerScenario); }
    static void TearDownTestSuite() { unmount(); }
    void TearDown() override
    {
        EXPECT_EQ("", sim().state());  // every test gives back what it took
        EXPECT_FALSE(ctl_process_owner().owns(0));
    }
};

}  // namespace

// Every access request of a holder that does not own the controller is
// refused with the library's code and never reaches the controller while
// another description owns it; requests that take no access go on. The
// close of another descriptor of the file leaves the lock where it was, and
// the lock is free once its owner gives it up.
TEST_F(AccessOwnerE2E, AnotherDescriptionsAccessRequestsAreRefusedUnsent)
{
    CtlAccessOwner first, second;
    ASSERT_EQ(CTL_OK, send(enter(), &first));
    ASSERT_TRUE(first.owns(0));
    const struct {
        const char* title;
        Request request;
    } cases[] = {
        {"Maintenance Mode", enter()},
        {"its end", leave()},
        {"nested access", ioctl(0x70, CTL_TARGET_CONTROLLER)},
        {"its release", ioctl(0x71, CTL_TARGET_CONTROLLER)},
        {"host drive lock", driveLock(0x72, 1)},
        {"whole configuration", driveLock(0x72, CTL_WHOLE_CONFIGURATION)},
        {"unlock", driveLock(0x73, CTL_WHOLE_CONFIGURATION)},
        {"hot plug", ioctl(0x20, CTL_TARGET_CONTROLLER)},
        {"its end", ioctl(0x21, CTL_TARGET_CONTROLLER)},
        {"disk change", ioctl(0x20026, CTL_TARGET_CONTROLLER, {0})},
        {"its end", ioctl(0x20027, CTL_TARGET_CONTROLLER, {0})},
        {"driver's host drive lock", driverDrives(1, {0})},
        {"its unlock", driverDrives(0, {0})},
        {"driver's channel lock", driverChannel(1, 0)},
        {"its unlock", driverChannel(0, 0)},
        {"access reset", accessReset(0xFFFF)},
    };
    const size_t before = logSize();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(CTLERR_ACCESS_OWNED, send(c.request, &second));
        EXPECT_FALSE(second.owns(0));
    }
    EXPECT_EQ(before, logSize());
    EXPECT_EQ("0 maintenance\n", sim().state());

    // A read goes on for anyone; another controller has an owner of its own.
    std::vector<uint8_t> board(84);
    Request read = ioctl(0x28, CTL_TARGET_CONTROLLER, board);
    read.r.readOnly = 1;
    EXPECT_EQ(CTL_OK, send(read, &second));
    EXPECT_EQ(CTL_OK, send(enter(), &second, 1));
    EXPECT_EQ(CTL_OK, send(leave(), &second, 1));

    // Other descriptors of the file open and close: the lock stays.
    const std::string file = sim().root() + "/kzmh/0";
    for (int flags : {O_RDONLY, O_WRONLY})
        close(open(file.c_str(), flags | O_CLOEXEC));
    EXPECT_EQ(CTLERR_ACCESS_OWNED, send(enter(), &second));

    // The owner's description closes: the controller is free.
    first.reset();
    EXPECT_FALSE(first.owns(0));
    ASSERT_EQ(CTL_OK, send(leave(), &second));
    EXPECT_FALSE(second.owns(0));
}

// The lock is taken before the first access request of a sequence and kept
// until the last give-back: a failed give-back keeps it, a failed take that
// leaves nothing held lets it go, and the hot plug's driver locks count.
TEST_F(AccessOwnerE2E, TheLockLastsFromTheFirstTakeToTheLastGiveBack)
{
    CtlAccessOwner owner;
    const struct {
        const char* title;
        Request request;
        bool answered;
        bool owns;
    } steps[] = {
        {"the nested access with none taken", ioctl(0x71, CTL_TARGET_CONTROLLER), false, false},
        {"Maintenance Mode", enter(), true, true},
        {"host drive 1", driveLock(0x72, 1), true, true},
        {"host drive 1's unlock", driveLock(0x73, 1), true, true},
        {"host drive 5, never locked", driveLock(0x73, 5), false, true},
        {"the end of Maintenance Mode", leave(), true, false},
        {"the driver's host drives", driverDrives(1, {0, 5}), true, true},
        {"the driver's channel", driverChannel(1, 0), true, true},
        {"the hot plug", ioctl(0x20, CTL_TARGET_CONTROLLER), true, true},
        {"its end", ioctl(0x21, CTL_TARGET_CONTROLLER), true, true},
        {"the channel's unlock", driverChannel(0, 0), true, true},
        {"the host drives' unlock", driverDrives(0, {0, 5}), true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.title);
        EXPECT_EQ(s.answered, send(s.request, &owner) == CTL_OK);
        EXPECT_EQ(s.owns, owner.owns(0));
        EXPECT_EQ(!s.owns, owner.held(0).empty());
    }
}

// A change in several access steps keeps the lock between them: from the
// first take after keep() until stopKeeping(), also while nothing is held,
// so that another owner's take is refused there. A take the controller
// refuses under a keep leaves the lock kept, and keeps nest.
TEST_F(AccessOwnerE2E, AKeptLockLastsBetweenTheStepsOfOneChange)
{
    CtlAccessOwner owner, other;
    owner.keep(0);
    EXPECT_FALSE(owner.owns(0)) << "a keep takes nothing itself";
    const struct {
        const char* title;
        Request request;
        bool answered;
    } steps[] = {
        {"the first step's take", enter(), true},
        {"its give-back", leave(), true},
        {"host drive 5, never locked", driveLock(0x73, 5), false},
        {"the second step's take", driveLock(0x72, CTL_WHOLE_CONFIGURATION), true},
        {"its give-back", driveLock(0x73, CTL_WHOLE_CONFIGURATION), true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.title);
        EXPECT_EQ(s.answered, send(s.request, &owner) == CTL_OK);
        EXPECT_TRUE(owner.owns(0));
        EXPECT_EQ(CTLERR_ACCESS_OWNED, send(enter(), &other));
    }
    EXPECT_EQ("", sim().state());
    owner.keep(0);
    owner.stopKeeping(0);
    EXPECT_TRUE(owner.owns(0)) << "the outer keep still holds";
    owner.stopKeeping(0);
    EXPECT_FALSE(owner.owns(0));
    EXPECT_EQ(CTL_OK, send(enter(), &other));

    // A keep that ends while access is held leaves the lock to the last give-back.
    owner.keep(1);
    ASSERT_EQ(CTL_OK, send(enter(), &owner, 1));
    owner.stopKeeping(1);
    EXPECT_TRUE(owner.owns(1));
    ASSERT_EQ(CTL_OK, send(leave(), &owner, 1));
    EXPECT_FALSE(owner.owns(1));
    EXPECT_EQ(CTL_OK, send(leave(), &other));
}

// A forked child starts owning nothing: its access requests are refused
// while its parent owns, and once the parent gives back, the controller is
// free although the child still lives.
TEST_F(AccessOwnerE2E, AForkedChildNeitherOwnsNorKeepsTheLock)
{
    ASSERT_EQ(CTL_OK, send(enter()));
    ASSERT_TRUE(ctl_process_owner().owns(0));
    int toChild[2], fromChild[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(fromChild));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        // 1: believes it owns; 2: its take went out; 3: its give-back went out.
        char verdict = '0';
        if (ctl_process_owner().owns(0) || !ctl_process_owner().held(0).empty())
            verdict = '1';
        else if (send(enter()) != CTLERR_ACCESS_OWNED)
            verdict = '2';
        else if (send(leave()) != CTLERR_ACCESS_OWNED)
            verdict = '3';
        (void)!write(fromChild[1], &verdict, 1);
        char go;
        (void)!read(toChild[0], &go, 1);  // lives on until the parent has checked
        _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    char verdict = 'x';
    ASSERT_EQ(1, read(fromChild[0], &verdict, 1));
    EXPECT_EQ('0', verdict);
    EXPECT_EQ("0 maintenance\n", sim().state());

    ASSERT_EQ(CTL_OK, send(leave()));
    EXPECT_FALSE(ctl_process_owner().owns(0));
    CtlAccessOwner other;
    EXPECT_EQ(CTL_OK, send(enter(), &other));
    EXPECT_EQ(CTL_OK, send(leave(), &other));

    close(toChild[1]);
    close(fromChild[0]);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, status);
}

// A program that dies inside Maintenance Mode leaves a stale hold and no
// owner: while it lives its access is its own, once it is killed another
// program's give-back clears the hold, and a take-over takes it.
TEST_F(AccessOwnerE2E, AKilledOwnersStaleHoldIsGivenBackByAnother)
{
    int fromChild[2];
    ASSERT_EQ(0, pipe(fromChild));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char taken = send(enter()) == CTL_OK ? 't' : 'f';
        (void)!write(fromChild[1], &taken, 1);
        for (;;)
            pause();
    }
    close(fromChild[1]);
    char taken = 'x';
    ASSERT_EQ(1, read(fromChild[0], &taken, 1));
    close(fromChild[0]);
    ASSERT_EQ('t', taken);
    EXPECT_EQ(CTLERR_ACCESS_OWNED, send(leave()));
    EXPECT_EQ(CTLERR_ACCESS_OWNED, send(enter()));

    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ("0 maintenance\n", sim().state());

    // The give-back of a stale hold, then the take-over of one.
    EXPECT_EQ(CTL_OK, send(leave()));
    EXPECT_EQ("", sim().state());
    EXPECT_FALSE(ctl_process_owner().owns(0));
    ASSERT_EQ(CTL_OK, send(enter()));
    CtlAccessOwner stale;
    ASSERT_EQ(CTL_OK, send(enter(), &stale, 1));
    stale.reset();  // dies with its hold: controller 1 stays in Maintenance Mode
    EXPECT_EQ(CTL_OK, send(enter(), nullptr, 1));
    EXPECT_TRUE(ctl_process_owner().owns(1));
    EXPECT_EQ(CTL_OK, send(leave(), nullptr, 1));
    EXPECT_EQ(CTL_OK, send(leave()));
}
