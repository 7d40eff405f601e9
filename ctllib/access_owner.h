// One owner of configuration access per controller, across programs.
//
// While a holder (a program, or one session of the service) holds any
// configuration access on a controller, it owns the controller: it keeps
// an open-file-description write lock on the first byte of the controller's
// file, on a description opened for writing for that purpose alone. The
// lock is taken before the first access request of a sequence and given up
// once the holder's answered requests have given everything back (and no
// keep of a change in several access steps holds it); the requests in
// between do not touch it. The kernel drops it when its holder
// dies, so a program that was killed leaves at most a stale hold on the
// controller, never a live owner.
//
// An access request of a holder that does not own the controller takes the
// lock first; while another description has it, the request is not sent and
// fails with CTLERR_ACCESS_OWNED. A give-back works the same way: with no
// live owner it takes the lock for its request (so a stale hold can still be
// cleared), and another live owner refuses it. The lock is exclusive between
// descriptions: independent of the flock that every request takes on a
// description of its own, and not dropped by the close of another
// descriptor of the file.
#pragma once

#include <cstdint>
#include <functional>

#include "access_requests.h"
#include "ctl_errors.h"
#include "ctl_request.h"

// Controllers an owner keeps track of: the local driver module's.
constexpr int CTL_OWNER_MAX_CONTROLLERS = 20;

// One holder of configuration access. A forked child neither keeps its
// parent's owner locks alive nor believes it owns: in the child every owner
// starts holding nothing. An owner serves one thread at a time.
class CtlAccessOwner {
public:
    CtlAccessOwner();
    // Gives up every owner lock it still has.
    ~CtlAccessOwner();
    CtlAccessOwner(const CtlAccessOwner&) = delete;
    CtlAccessOwner& operator=(const CtlAccessOwner&) = delete;

    // Sends the access request `request` for controller `controller` with
    // `send`, owning the controller (whose file is `path`) from before it:
    // CTLERR_ACCESS_OWNED, with nothing sent, while another description owns
    // it. Afterwards notes what the answered request took or gave back, and
    // gives the lock up once nothing is held. A try that gave up unwritten
    // under a deadline whose caller sends the request again
    // (DrvWaitDeadline::GivenUp::TriedAgain) notes nothing and keeps the
    // lock: each request is noted once, by the try that ends it.
    CtlResult carry(uint16_t controller, const char* path, const CtlRequest& request,
                    const std::function<CtlResult()>& send);
    // What this owner holds on the controller, by its answered requests.
    CtlAccessHolds held(uint16_t controller) const;
    // One change made in several access steps stays this owner's: from here
    // on, the owner lock that an access request takes (or already holds) is
    // kept after everything is given back, until the matching stopKeeping.
    // Takes nothing itself; calls nest.
    void keep(uint16_t controller);
    // Ends one keep; the lock is given up when no keep is left and nothing
    // is held.
    void stopKeeping(uint16_t controller);
    // True while this owner has the controller's owner lock.
    bool owns(uint16_t controller) const;
    // Gives up every owner lock and forgets what it holds (a session that
    // has ended: what it could not give back is a stale hold from now on).
    void reset();

private:
    friend struct OwnerRegistry;
    struct Slot {
        int fd = -1;  // the owner lock's description, -1 when not owning
        CtlAccessHolds holds;
        int keeps = 0;  // open keep() calls
    };
    Slot slots_[CTL_OWNER_MAX_CONTROLLERS];
};

// The process's own owner: local requests go out for it unless the calling
// thread names another one (CtlOwnerScope).
CtlAccessOwner& ctl_process_owner();
// The owner the calling thread's local requests go out for.
CtlAccessOwner& ctl_current_owner();

// While it lives, the calling thread's local requests go out for `owner`
// (the service's session); the thread's previous owner comes back after it.
class CtlOwnerScope {
public:
    explicit CtlOwnerScope(CtlAccessOwner* owner);
    ~CtlOwnerScope();
    CtlOwnerScope(const CtlOwnerScope&) = delete;
    CtlOwnerScope& operator=(const CtlOwnerScope&) = delete;

private:
    CtlAccessOwner* previous_;
};
