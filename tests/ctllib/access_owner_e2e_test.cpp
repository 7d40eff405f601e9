// One owner of configuration access per controller, against the emulator:
// another description's access requests are refused without being sent,
// the lock lasts from the first access request of a sequence to its last
// give-back, survives the close of other descriptors of the file, is free
// once its owner's description closes or its process dies, and a forked
// child neither owns nor keeps its parent's lock alive. One change in several
// access steps keeps the lock between them. A stale hold of a program that
// died is still given back. An access command is one on every service byte,
// and a give-back owns nothing whatever its answer.
#include "access_owner.h"
#include "access_request_builders.h"
#include "byte_order.h"
#include "ctl_driver_records.h"
#include "driver_io.h"
#include "local_module.h"
#include "sim_suite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace accesstest;

const char* kOwnerScenario = R"({"controllers": [
  {"entry": 0, "profile": "new", "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]},
  {"entry": 1, "profile": "new"}]})";

// Sends the request to controller 0 (or `controller`) for `owner`
// (nullptr: the calling thread's own).
CtlResult send(Request q, CtlAccessOwner* owner = nullptr, uint16_t controller = 0)
{
    return local_request_files(0, controller, &q.pointed(), nullptr, owner);
}

Request enter() { return ioctl(0x0C, CTL_TARGET_CONTROLLER); }
Request leave() { return ioctl(0x0D, CTL_TARGET_CONTROLLER); }

// Service bytes other than the cache service's: none, the raw service, the
// screen service.
constexpr uint8_t kOtherServices[] = {0, CTLSVC_RAW, CTLSVC_SCREEN};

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
// until the last give-back: a refused give-back of what the owner does not
// hold keeps it for what it does, a failed take that leaves nothing held
// lets it go, and the hot plug's driver locks count.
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

// The driver runs opcode 5 as an IOCTL whatever the service byte, so an
// access command is an access request on every service: beside another
// description that owns the controller (its lock of host drive 1), taking
// or giving back on any other service byte is refused unsent. The owner's
// give-back on the raw service ends its hold; a take on the raw service
// makes its sender the owner, and its give-back on the screen service lets go.
TEST_F(AccessOwnerE2E, AnAccessCommandOnAnyServiceGoesOutOnlyForTheOwner)
{
    CtlAccessOwner first, second;
    ASSERT_EQ(CTL_OK, send(driveLock(0x72, 1), &first));
    const size_t before = logSize();
    for (uint8_t service : kOtherServices) {
        SCOPED_TRACE(int{service});
        for (const Request& q : {enter(), leave(), driveLock(0x72, 2), driveLock(0x73, 1),
                                 ioctl(0x70, CTL_TARGET_CONTROLLER), ioctl(0x20, CTL_TARGET_CONTROLLER)})
            EXPECT_EQ(CTLERR_ACCESS_OWNED, send(onService(q, service), &second)) << std::hex << q.cmd.key;
        EXPECT_FALSE(second.owns(0));
    }
    EXPECT_EQ(before, logSize()) << "nothing sent";
    EXPECT_EQ("0 lock 1\n", sim().state());

    ASSERT_EQ(CTL_OK, send(onService(driveLock(0x73, 1), CTLSVC_RAW), &first));
    EXPECT_FALSE(first.owns(0));
    ASSERT_EQ(CTL_OK, send(onService(enter(), CTLSVC_RAW), &second));
    EXPECT_TRUE(second.owns(0));
    EXPECT_EQ("0 maintenance\n", sim().state());
    EXPECT_EQ(CTLERR_ACCESS_OWNED, send(onService(leave(), CTLSVC_SCREEN), &first));
    ASSERT_EQ(CTL_OK, send(onService(leave(), CTLSVC_SCREEN), &second));
    EXPECT_FALSE(second.owns(0));
}

// The emulator runs an IOCTL on every service byte as the driver does, and
// refuses what the controller refuses there as on the cache service; the
// access reset, the cache service's opcode, is not served on another.
TEST_F(AccessOwnerE2E, AnIoctlOnAnotherServiceRunsAsAnIoctl)
{
    for (uint8_t service : kOtherServices) {
        SCOPED_TRACE(int{service});
        ASSERT_EQ(CTL_OK, send(onService(enter(), service)));
        const LoggedRequest taken = lastLogged();
        EXPECT_EQ(service, taken.service);
        EXPECT_EQ(CTLOP_IOCTL, taken.opcode);
        EXPECT_EQ(0x0Cu, taken.key);
        EXPECT_EQ("0 maintenance\n", sim().state());
        EXPECT_TRUE(ctl_process_owner().owns(0));
        EXPECT_EQ(CTLERR_CONTROLLER + 0x0009, send(onService(ioctl(0x7777, CTL_TARGET_CONTROLLER), service)));
        ASSERT_EQ(CTL_OK, send(onService(leave(), service)));
        EXPECT_EQ("", sim().state());
        EXPECT_EQ(CTLERR_CONTROLLER + 0x0007, send(onService(leave(), service))) << "nothing to leave";
        EXPECT_FALSE(ctl_process_owner().owns(0));
    }
    const size_t before = logSize();
    EXPECT_EQ(CTLERR_NOT_SERVED, send(onService(accessReset(0xFFFF), CTLSVC_RAW)));
    EXPECT_EQ(before, logSize());
}

namespace {

// A controller file locked as another program's request holds it, while
// it lives; the exchanges meanwhile wait no longer than a moment for it.
class HeldFile {
public:
    explicit HeldFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
        drvSetLockWait(50);
    }
    ~HeldFile()
    {
        drvSetLockWait(0);
        if (fd_ >= 0)
            close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace

// A holder that has given back owns nothing of it any more, whatever the
// controller answered: a give-back refused by the controller, or one that
// met the file held past the wait and wrote nothing, lets the owner lock go
// and leaves the holder holding nothing. What the controller kept is a
// stale hold: another holder is not refused, and clears it with what a
// program sends there: the take-overs' give-back, or for the disk change
// the console's change, whose begin meets the open bracket (0x0007), closes
// it and begins anew, all under the owner lock it keeps for the change.
TEST_F(AccessOwnerE2E, AGiveBackOwnsNothingWhateverTheAnswer)
{
    struct Step {
        Request request;
        CtlResult answer;
    };
    const Request begin = ioctl(0x20026, CTL_TARGET_CONTROLLER, {0});
    const Request end = ioctl(0x20027, CTL_TARGET_CONTROLLER, {0});
    const struct {
        const char* title;
        Request take, giveBack;
        const char* refusal;  // the control line that refuses the give-back; nullptr: the file is held
        CtlResult answer;
        const char* stale;
        std::vector<Step> clear;  // the next holder's requests, empty: the give-back alone
    } cases[] = {
        {"Maintenance Mode, refused", enter(), leave(), "status 0 0x0D 6", CTLERR_CONTROLLER + 6, "0 maintenance\n",
         {}},
        {"Maintenance Mode, the file held", enter(), leave(), nullptr, CTLERR_ERRNO + EBUSY, "0 maintenance\n", {}},
        {"the whole configuration, refused", driveLock(0x72, CTL_WHOLE_CONFIGURATION),
         driveLock(0x73, CTL_WHOLE_CONFIGURATION), "status 0 0x73 6", CTLERR_CONTROLLER + 6, "0 lock all\n", {}},
        {"the nested access, refused", ioctl(0x70, CTL_TARGET_CONTROLLER), ioctl(0x71, CTL_TARGET_CONTROLLER),
         "status 0 0x71 6", CTLERR_CONTROLLER + 6, "0 access 1\n", {}},
        {"the hot plug, refused", ioctl(0x20, CTL_TARGET_CONTROLLER), ioctl(0x21, CTL_TARGET_CONTROLLER),
         "status 0 0x21 6", CTLERR_CONTROLLER + 6, "0 hotplug\n", {}},
        {"the disk change, refused", begin, end, "status 0 0x20027 6", CTLERR_CONTROLLER + 6, "0 diskchange\n",
         {{begin, CTLERR_CONTROLLER + 7}, {end, CTL_OK}, {begin, CTL_OK}, {end, CTL_OK}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CtlAccessOwner holder, next;
        ASSERT_EQ(CTL_OK, send(c.take, &holder));
        ASSERT_TRUE(holder.owns(0));
        ASSERT_EQ(c.stale, sim().state());
        const size_t before = logSize();
        {
            std::unique_ptr<HeldFile> file;
            if (c.refusal != nullptr)
                ASSERT_TRUE(sim().control(c.refusal));
            else
                ASSERT_TRUE((file = std::make_unique<HeldFile>(sim().root() + "/kzmh/0"))->held());
            EXPECT_EQ(c.answer, send(c.giveBack, &holder));
        }
        EXPECT_EQ(before + (c.refusal != nullptr ? 1 : 0), logSize()) << "sent only when the file was free";
        EXPECT_FALSE(holder.owns(0));
        EXPECT_TRUE(holder.held(0).empty());
        EXPECT_EQ(c.stale, sim().state()) << "the controller kept it";

        if (c.clear.empty()) {
            ASSERT_EQ(CTL_OK, send(c.giveBack, &next)) << "the stale hold is no live owner's";
        } else {
            next.keep(0);
            for (const Step& step : c.clear)
                EXPECT_EQ(step.answer, send(step.request, &next)) << "the stale hold is no live owner's";
            EXPECT_TRUE(next.owns(0)) << "kept for the change";
            next.stopKeeping(0);
        }
        EXPECT_FALSE(next.owns(0));
    }
}
