// The configuration access a remote session holds on the local controllers,
// kept from the requests it forwards and their answers, and given back when
// the session ends by whatever path: a console that is killed or loses its
// connection must not leave a controller in Maintenance Mode, locked or in
// hot plug, where every later administrator would meet it held.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "ctl_errors.h"
#include "ctl_request.h"
#include "driver_io.h"

// What one session holds on one controller, as the controller keeps it:
// Maintenance Mode, the hot plug and the disk change bracket are states
// that a second take does not deepen (one give-back ends them), the host
// drive locks and the driver's locks are sets, the nested access a count.
struct ControllerHolds {
    bool maintenance = false;            // 0x0C answered, no 0x0D since
    uint32_t nesting = 0;                // 0x70 answered, less 0x71 answered
    std::set<uint32_t> locks;            // 0x72 by host drive; 0xFFFFFFFF the whole configuration
    bool hotPlug = false;                // 0x20 answered, no 0x21 since
    bool diskChange = false;             // 0x20026 answered, no 0x20027 since
    std::set<uint16_t> driverHostDrives; // host drives locked in the driver (function 17)
    std::set<uint16_t> driverChannels;   // channels locked in the driver (function 18)

    // True when nothing is held.
    bool empty() const;
};

// The holds of one session. Every session's holds are listed process-wide,
// so that one session's give-back leaves alone what another session of the
// service took as well and still holds.
class SessionHolds {
public:
    SessionHolds();
    ~SessionHolds();
    SessionHolds(const SessionHolds&) = delete;
    SessionHolds& operator=(const SessionHolds&) = delete;

    // Carries the session's request to local controller `controller` (as
    // driver_request does, `files` included) and notes what it took or gave
    // back when it is an access request; `command` is the carried controller
    // command of function 32, else nullptr.
    CtlResult forward(uint16_t controller, CtlRequest& request, const CtlCommand* command, DrvFiles* files);
    // Notes what a request answered with `result` took or gave back; anything
    // but a successful access request changes nothing.
    void note(uint16_t controller, const CtlRequest& request, const CtlCommand* command, CtlResult result);
    // Sends, for every controller, the requests that give back what the
    // session still holds, as the console itself would have, logs each one
    // for the session's user, and forgets the holds.
    void giveBack(const char* user);
    // What the session holds on the controller (nothing when it holds nothing).
    ControllerHolds held(uint16_t controller) const;

private:
    // Gives back, and logs, what the session holds on one controller.
    void giveBackOn(uint16_t controller, const ControllerHolds& holds, const char* user) const;

    std::map<uint16_t, ControllerHolds> held_;
};
