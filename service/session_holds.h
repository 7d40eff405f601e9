// The configuration access a remote session holds on the local controllers.
// Each session owns through a description of its own (access_owner.h), so
// that a remote session and a local program, or two sessions, never hold
// the same access at once; what the session still holds when it ends, by
// whatever path, goes back: a console that is killed or loses its
// connection must not leave a controller in Maintenance Mode, locked or in
// hot plug, where every later administrator would meet it held.
#pragma once

#include <chrono>
#include <cstdint>

#include "access_owner.h"
#include "ctl_errors.h"
#include "ctl_request.h"
#include "driver_io.h"

// How long a stopping service goes on giving back a session's access
// through busy answers and files that other programs hold, and the levels
// of its nested access.
constexpr std::chrono::seconds GIVE_BACK_GRACE{10};

// The holds of one session.
class SessionHolds {
public:
    // Carries the session's request to local controller `controller` (as
    // driver_request does, `files` included), for the session as the owner
    // of the access it takes or gives back.
    CtlResult forward(uint16_t controller, CtlRequest& request, DrvFiles* files);
    // Sends, for every controller, the requests that give back what the
    // session still holds, as the console itself would have, logs each one
    // for the session's user (the levels of the nested access in one record
    // with their count), and forgets the holds: the session owns nothing
    // afterwards.
    void giveBack(const char* user);
    // What the session holds on the controller (nothing when it holds nothing).
    CtlAccessHolds held(uint16_t controller) const;

private:
    // Gives back, and logs, what the session holds on one controller; a
    // stopping service waits for the driver until `until`.
    void giveBackOn(uint16_t controller, const CtlAccessHolds& holds, const char* user,
                    std::chrono::steady_clock::time_point until);

    CtlAccessOwner owner_;
};
