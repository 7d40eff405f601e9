#include "access_owner.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "driver_io.h"

// Every owner of the process, so that a forked child can let go of them.
// Its mutex guards the owners' slots and is held only for moments, never
// across a request or an open.
struct OwnerRegistry {
    std::mutex mutex;
    std::set<CtlAccessOwner*> owners;

    static OwnerRegistry& get()
    {
        static OwnerRegistry* registry = [] {
            auto* r = new OwnerRegistry;  // never destroyed: owners may outlive static destruction
            pthread_atfork(prepare, parent, child);
            return r;
        }();
        return *registry;
    }
    // Around a fork the slots stand still, so that the child sees each whole.
    static void prepare() { get().mutex.lock(); }
    static void parent() { get().mutex.unlock(); }
    // The child's copies of the owner descriptions go without unlocking them
    // (an unlock would end the parent's lock, which is the same description):
    // the lock stays the parent's alone, and the child owns nothing.
    static void child()
    {
        OwnerRegistry& r = get();
        for (CtlAccessOwner* o : r.owners)
            for (CtlAccessOwner::Slot& s : o->slots_) {
                if (s.fd >= 0)
                    close(s.fd);
                s.fd = -1;
                s.holds = CtlAccessHolds{};
                s.keeps = 0;
            }
        r.mutex.unlock();
    }
};

namespace {

thread_local CtlAccessOwner* t_scopeOwner = nullptr;

// One byte at the start of the file, written lock or unlock.
struct flock ownerRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    range.l_pid = 0;  // an open-file-description lock names no process
    return range;
}

// Opens the controller's file and takes its owner lock on the new
// description: the descriptor, or -1 with the refusal in `rc`.
int takeOwnerLock(const char* path, CtlResult& rc)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        rc = ctlErrno(errno);
        return -1;
    }
    struct flock range = ownerRange(F_WRLCK);
    while (fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        close(fd);
        rc = err == EAGAIN || err == EACCES ? CTLERR_ACCESS_OWNED : ctlErrno(err);
        return -1;
    }
    rc = CTL_OK;
    return fd;
}

// Gives the owner lock up and closes its description. The unlock is
// explicit: a child forked by other means than fork() may still hold a copy
// of the descriptor, which would otherwise keep the lock until it ends.
void giveUpOwnerLock(int fd)
{
    struct flock range = ownerRange(F_UNLCK);
    (void)fcntl(fd, F_OFD_SETLK, &range);
    close(fd);
}

}  // namespace

CtlAccessOwner::CtlAccessOwner()
{
    OwnerRegistry& r = OwnerRegistry::get();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.owners.insert(this);
}

CtlAccessOwner::~CtlAccessOwner()
{
    reset();
    OwnerRegistry& r = OwnerRegistry::get();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.owners.erase(this);
}

CtlResult CtlAccessOwner::carry(uint16_t controller, const char* path, const CtlRequest& request,
                                const std::function<CtlResult()>& send)
{
    if (controller >= CTL_OWNER_MAX_CONTROLLERS)
        return send();  // no such controller: the module refuses it without a file
    OwnerRegistry& r = OwnerRegistry::get();
    Slot& slot = slots_[controller];
    if (!owns(controller)) {
        CtlResult refused = CTL_OK;
        const int fd = takeOwnerLock(path, refused);
        if (fd < 0)
            return refused;
        std::lock_guard<std::mutex> hold(r.mutex);
        slot.fd = fd;
    }
    // A request that gives up unwritten under a deadline whose caller sends
    // it again is not over: it takes and gives back nothing yet, and the
    // owner lock stays for its next try. So each request is noted once, by
    // the try that ends it, whichever thread carries that out.
    DrvWaitDeadline* const deadline = DrvWaitDeadline::current();
    const bool unwrittenBefore = deadline != nullptr && deadline->busyUnwritten();
    const CtlResult rc = send();
    if (deadline != nullptr && deadline->triedAgain() && !unwrittenBefore && deadline->busyUnwritten())
        return rc;
    int done = -1;
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        slot.holds.note(request, rc);
        if (slot.holds.empty() && slot.keeps == 0) {
            done = slot.fd;
            slot.fd = -1;
        }
    }
    if (done >= 0)
        giveUpOwnerLock(done);
    return rc;
}

CtlAccessHolds CtlAccessOwner::held(uint16_t controller) const
{
    if (controller >= CTL_OWNER_MAX_CONTROLLERS)
        return {};
    std::lock_guard<std::mutex> hold(OwnerRegistry::get().mutex);
    return slots_[controller].holds;
}

void CtlAccessOwner::keep(uint16_t controller)
{
    if (controller >= CTL_OWNER_MAX_CONTROLLERS)
        return;
    std::lock_guard<std::mutex> hold(OwnerRegistry::get().mutex);
    ++slots_[controller].keeps;
}

void CtlAccessOwner::stopKeeping(uint16_t controller)
{
    if (controller >= CTL_OWNER_MAX_CONTROLLERS)
        return;
    int done = -1;
    {
        std::lock_guard<std::mutex> hold(OwnerRegistry::get().mutex);
        Slot& slot = slots_[controller];
        if (slot.keeps > 0)
            --slot.keeps;
        if (slot.keeps == 0 && slot.holds.empty()) {
            done = slot.fd;
            slot.fd = -1;
        }
    }
    if (done >= 0)
        giveUpOwnerLock(done);
}

bool CtlAccessOwner::owns(uint16_t controller) const
{
    if (controller >= CTL_OWNER_MAX_CONTROLLERS)
        return false;
    std::lock_guard<std::mutex> hold(OwnerRegistry::get().mutex);
    return slots_[controller].fd >= 0;
}

void CtlAccessOwner::reset()
{
    int fds[CTL_OWNER_MAX_CONTROLLERS];
    {
        std::lock_guard<std::mutex> hold(OwnerRegistry::get().mutex);
        for (int c = 0; c < CTL_OWNER_MAX_CONTROLLERS; ++c) {
            fds[c] = slots_[c].fd;
            slots_[c].fd = -1;
            slots_[c].holds = CtlAccessHolds{};
            slots_[c].keeps = 0;
        }
    }
    for (int fd : fds)
        if (fd >= 0)
            giveUpOwnerLock(fd);
}

CtlAccessOwner& ctl_process_owner()
{
    static CtlAccessOwner* owner = new CtlAccessOwner;  // the process's for its whole life; the kernel ends its locks
    return *owner;
}

CtlAccessOwner& ctl_current_owner() { return t_scopeOwner != nullptr ? *t_scopeOwner : ctl_process_owner(); }

CtlOwnerScope::CtlOwnerScope(CtlAccessOwner* owner) : previous_(t_scopeOwner) { t_scopeOwner = owner; }

CtlOwnerScope::~CtlOwnerScope() { t_scopeOwner = previous_; }
