// The requests that take or give back a controller's configuration access,
// in one table, and what one holder holds after its answered requests.
// Configuration access is Maintenance Mode, the lock of one host drive or
// of the whole configuration, the nested access, the hot plug with the
// driver's host drive and channel locks, and the disk change bracket.
#pragma once

#include <cstdint>
#include <set>

#include "ctl_errors.h"
#include "ctl_request.h"

// Host drive -1 of a lock: every host drive, the whole configuration.
constexpr uint32_t CTL_WHOLE_CONFIGURATION = 0xFFFFFFFF;

// What one holder holds on one controller, as the controller keeps it:
// Maintenance Mode, the hot plug and the disk change bracket are states
// that a second take does not deepen (one give-back ends them), the host
// drive locks and the driver's locks are sets, the nested access a count.
struct CtlAccessHolds {
    bool maintenance = false;            // 0x0C answered, no 0x0D since
    uint32_t nesting = 0;                // 0x70 answered, less 0x71 answered
    std::set<uint32_t> locks;            // 0x72 by host drive; CTL_WHOLE_CONFIGURATION the whole configuration
    bool hotPlug = false;                // 0x20 answered, no 0x21 since
    bool diskChange = false;             // 0x20026 answered, no 0x20027 since
    std::set<uint16_t> driverHostDrives; // host drives locked in the driver (function 17)
    std::set<uint16_t> driverChannels;   // channels locked in the driver (function 18)

    // True when nothing is held.
    bool empty() const;
    // Notes what the access request `request` took or gave back, answered
    // with `result`: a take that failed holds nothing; a give-back, sent or
    // tried, gives back whatever its result (what the controller kept is a
    // stale hold for the next program's take-over, no longer this holder's).
    // It is called once per request, for the try that ends it.
    void note(const CtlRequest& request, CtlResult result);
};

// True when the request takes or gives back configuration access (or
// resets a host drive's access, which ends another holder's hold): a
// controller command of the table (its CtlCommand in request.buffer) or a
// lock of the driver's.
bool ctl_is_access_request(const CtlRequest& request);
