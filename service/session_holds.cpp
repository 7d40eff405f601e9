#include "session_holds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "ctl_commands.h"
#include "ctl_driver_records.h"
#include "ctl_driver_requests.h"
#include "driver_access.h"
#include "service_log.h"
#include "service_settings.h"

namespace {

// Maintenance notices, as the console sends them when it gives access back.
constexpr uint8_t NOTICE_END_MAINTENANCE = 0x81;
constexpr uint8_t NOTICE_END_HOT_PLUG = 0x82;
constexpr uint8_t NOTICE_END_HOST_DRIVE = 0x83;
constexpr uint16_t NOTICE_TIMEOUT = 120;
// The controller's answer to a give-back of the nested access when it holds no level.
constexpr CtlResult NO_LEVEL_HELD = CTLERR_CONTROLLER + 0x0007;

std::string driveText(uint32_t d)
{
    return d == CTL_WHOLE_CONFIGURATION ? std::string("the lock of the whole configuration")
                                        : "the lock of host drive " + std::to_string(d);
}

void logGiveBack(const char* user, const std::string& what, uint16_t controller, CtlResult rc)
{
    const std::string name = log_safe(user);
    if (rc == CTL_OK)
        log_info(1, "Gave back %s on controller %u for the ending session of user %s.", what.c_str(),
                 unsigned{controller}, name.c_str());
    else
        log_warning(1, "Could not give back %s on controller %u for the ending session of user %s (0x%08X).",
                    what.c_str(), unsigned{controller}, name.c_str(), rc);
}

// How the give-back of a session's nested access went: the levels the
// controller took back, and the answer that ended the give-back.
struct NestingGiveBack {
    uint32_t given = 0;
    CtlResult ended = CTL_OK;
};

// Gives back the nested access, a count the controller keeps: one request
// for each level the session took (`levels`, counted by its answered takes),
// ending early when the controller answers that it holds none, when another
// answer fails, or, at the service's stop, once the grace `until` has passed.
NestingGiveBack giveBackNesting(uint32_t levels, std::chrono::steady_clock::time_point until,
                                const std::function<CtlResult()>& giveBackOne)
{
    NestingGiveBack out;
    while (out.given < levels) {
        if (g_settings.shutdown.load() != 0 && std::chrono::steady_clock::now() >= until) {
            out.ended = ctlErrno(EBUSY);
            break;
        }
        out.ended = giveBackOne();
        if (out.ended != CTL_OK)
            break;
        ++out.given;
    }
    return out;
}

// Logs the give-back of the nested access in one record.
void logNestingGiveBack(const char* user, uint16_t controller, uint32_t levels, const NestingGiveBack& g)
{
    if (g.ended == NO_LEVEL_HELD) {
        log_info(1, "Gave back %u level(s) of the nested access on controller %u for the ending session of user %s; "
                    "the controller held no more.",
                 g.given, unsigned{controller}, log_safe(user).c_str());
        return;
    }
    const uint32_t left = levels - g.given;
    logGiveBack(user,
                g.ended == CTL_OK ? std::to_string(levels) + " level(s) of the nested access"
                                  : std::to_string(left) + " of " + std::to_string(levels) +
                                        " level(s) of the nested access",
                controller, g.ended);
}

}  // namespace

CtlAccessHolds SessionHolds::held(uint16_t controller) const { return owner_.held(controller); }

CtlResult SessionHolds::forward(uint16_t controller, CtlRequest& request, DrvFiles* files)
{
    return driver_request(controller, &request, files, &owner_);
}

void SessionHolds::giveBack(const char* user)
{
    const auto until = std::chrono::steady_clock::now() + GIVE_BACK_GRACE;
    for (uint16_t c = 0; c < CTL_OWNER_MAX_CONTROLLERS; ++c)
        if (const CtlAccessHolds holds = owner_.held(c); !holds.empty())
            giveBackOn(c, holds, user, until);
    owner_.reset();
}

void SessionHolds::giveBackOn(uint16_t c, const CtlAccessHolds& h, const char* user,
                              std::chrono::steady_clock::time_point until)
{
    // Each give-back goes out for the session, whichever thread carries it
    // out, and waits for a busy driver or a held file until `until` even
    // while the service stops.
    const auto send = [this, c, until](const std::function<CtlResult()>& request) {
        return driver_call(c, [&] {
            CtlOwnerScope owner(&owner_);
            DrvGiveUpGrace grace(until);
            return request();
        });
    };
    // The console's own order of unwinding: the disk change bracket, the hot
    // plug with the driver's locks, the host drive locks, the nested access,
    // Maintenance Mode.
    if (h.diskChange) {
        uint8_t zero = 0;
        logGiveBack(user, "the disk change", c, send([&] { return ctl_set_controller_byte_27(c, &zero); }));
    }
    if (h.hotPlug)
        logGiveBack(user, "the hot plug", c, send([&] { return ctl_end_hot_plug(c, 0); }));

    const std::vector<uint16_t> drives(h.driverHostDrives.begin(), h.driverHostDrives.end());
    for (size_t from = 0; from < drives.size(); from += LOCK_MAX_DRIVES) {
        const auto n = static_cast<uint16_t>(std::min<size_t>(LOCK_MAX_DRIVES, drives.size() - from));
        const CtlResult rc = send([&] { return ctl_lock_host_drives(c, 0, n, drives.data() + from); });
        for (size_t i = from; i < from + n; ++i)
            logGiveBack(user, "the driver's lock of host drive " + std::to_string(drives[i]), c, rc);
    }
    for (uint16_t ch : h.driverChannels)
        logGiveBack(user, "the driver's lock of channel " + std::to_string(ch), c,
                    send([&] { return ctl_lock_channel(c, 0, ch); }));
    if (!drives.empty() || !h.driverChannels.empty())
        (void)send([&] { return ctl_notify_maintenance(c, NOTICE_END_HOT_PLUG, NOTICE_TIMEOUT, 0); });

    // The set's order puts the whole configuration last, after the single drives.
    for (uint32_t d : h.locks) {
        uint8_t record[4];
        wire::put32(record, 0, d);
        (void)send([&] { return ctl_notify_maintenance(c, NOTICE_END_HOST_DRIVE, 0, static_cast<uint16_t>(d)); });
        logGiveBack(user, driveText(d), c, send([&] { return ctl_unlock_one_host_drive(c, d, record); }));
    }
    if (h.nesting != 0)
        logNestingGiveBack(user, c, h.nesting, giveBackNesting(h.nesting, until, [&] {
                               return send([&] { return ctl_unlock_host_drive_access(c, CTL_TARGET_CONTROLLER); });
                           }));
    if (h.maintenance) {
        (void)send([&] { return ctl_notify_maintenance(c, NOTICE_END_MAINTENANCE, 0, 0); });
        logGiveBack(user, "Maintenance Mode", c,
                    send([&] { return ctl_unlock_configuration(c, 0, CTL_TARGET_CONTROLLER); }));
    }
}
