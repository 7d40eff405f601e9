#include "session_holds.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "byte_order.h"
#include "ctl_command_table.h"
#include "ctl_commands.h"
#include "ctl_driver_records.h"
#include "ctl_driver_requests.h"
#include "driver_access.h"
#include "service_log.h"

namespace {

// What a controller command does to the configuration access.
enum class Access : uint8_t {
    EnterMaintenance,
    LeaveMaintenance,
    Acquire,
    Release,
    Lock,
    Unlock,
    BeginHotPlug,
    EndHotPlug,
    BeginDiskChange,
    EndDiskChange,
};

// The commands that take or give back access, by the library's builders.
struct AccessCommand {
    CtlCmd command;
    Access access;
};
constexpr AccessCommand kAccessCommands[] = {
    {CtlCmd::ctl_lock_configuration, Access::EnterMaintenance},
    {CtlCmd::ctl_unlock_configuration, Access::LeaveMaintenance},
    {CtlCmd::ctl_lock_host_drive_access, Access::Acquire},
    {CtlCmd::ctl_unlock_host_drive_access, Access::Release},
    {CtlCmd::ctl_lock_one_host_drive, Access::Lock},
    {CtlCmd::ctl_unlock_one_host_drive, Access::Unlock},
    {CtlCmd::ctl_begin_hot_plug, Access::BeginHotPlug},
    {CtlCmd::ctl_end_hot_plug, Access::EndHotPlug},
    {CtlCmd::ctl_set_controller_byte_26, Access::BeginDiskChange},
    {CtlCmd::ctl_set_controller_byte_27, Access::EndDiskChange},
};

constexpr uint32_t WHOLE_CONFIGURATION = 0xFFFFFFFF;  // host drive -1: every host drive

// Maintenance notices, as the console sends them when it gives access back.
constexpr uint8_t NOTICE_END_MAINTENANCE = 0x81;
constexpr uint8_t NOTICE_END_HOT_PLUG = 0x82;
constexpr uint8_t NOTICE_END_HOST_DRIVE = 0x83;
constexpr uint16_t NOTICE_TIMEOUT = 120;

// Every live session's holds; the mutex also keeps an access request and
// its note, or a whole give-back, from running beside another one.
std::mutex g_holdsMutex;
std::set<const SessionHolds*> g_sessions;

// The access row of a controller command of the cache service; nullptr for
// every other request.
const AccessCommand* accessCommand(const CtlRequest& r, const CtlCommand* command)
{
    if (r.function != CTLFN_COMMAND || command == nullptr || r.service != CTLSVC_CACHE ||
        command->opcode != CTLOP_IOCTL)
        return nullptr;
    for (const AccessCommand& a : kAccessCommands)
        if (ctl_command_def(a.command).key == command->key)
            return &a;
    return nullptr;
}

// True when the request takes or gives back access, so that it is noted:
// an access command, or a lock of the driver's.
bool isAccessRequest(const CtlRequest& r, const CtlCommand* command)
{
    return r.function == CTLFN_LOCK_HOST_DRIVES || r.function == CTLFN_LOCK_CHANNEL ||
           accessCommand(r, command) != nullptr;
}

// The host drive of a lock or unlock: the u32 of its record.
uint32_t lockedDrive(const CtlCommand& c)
{
    if (c.param != nullptr && c.size >= 4)
        return wire::get32(static_cast<const uint8_t*>(c.param), 0);
    return c.target;
}

std::string driveText(uint32_t d)
{
    return d == WHOLE_CONFIGURATION ? std::string("the lock of the whole configuration")
                                    : "the lock of host drive " + std::to_string(d);
}

// True when a live session other than `self` holds what `has` looks for on the controller.
bool heldElsewhere(const SessionHolds* self, uint16_t controller,
                   const std::function<bool(const ControllerHolds&)>& has)
{
    for (const SessionHolds* s : g_sessions)
        if (s != self && has(s->held(controller)))
            return true;
    return false;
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

}  // namespace

bool ControllerHolds::empty() const
{
    return !maintenance && nesting == 0 && locks.empty() && !hotPlug && !diskChange && driverHostDrives.empty() &&
           driverChannels.empty();
}

SessionHolds::SessionHolds()
{
    std::lock_guard<std::mutex> hold(g_holdsMutex);
    g_sessions.insert(this);
}

SessionHolds::~SessionHolds()
{
    std::lock_guard<std::mutex> hold(g_holdsMutex);
    g_sessions.erase(this);
}

ControllerHolds SessionHolds::held(uint16_t controller) const
{
    const auto it = held_.find(controller);
    return it == held_.end() ? ControllerHolds{} : it->second;
}

CtlResult SessionHolds::forward(uint16_t controller, CtlRequest& request, const CtlCommand* command,
                                DrvFiles* files)
{
    if (!isAccessRequest(request, command))
        return driver_request(controller, &request, files);
    std::lock_guard<std::mutex> hold(g_holdsMutex);
    const CtlResult rc = driver_request(controller, &request, files);
    note(controller, request, command, rc);
    return rc;
}

void SessionHolds::note(uint16_t controller, const CtlRequest& r, const CtlCommand* command, CtlResult result)
{
    if (result != CTL_OK || !isAccessRequest(r, command))
        return;
    ControllerHolds& h = held_[controller];
    if (r.function == CTLFN_LOCK_HOST_DRIVES) {
        const auto* list = static_cast<const uint8_t*>(r.buffer);
        for (size_t i = 0; list != nullptr && 2 * i + 2 <= r.length; ++i) {
            const uint16_t d = wire::get16(list, 2 * i);
            if (r.service != 0)
                h.driverHostDrives.insert(d);
            else
                h.driverHostDrives.erase(d);
        }
    } else if (r.function == CTLFN_LOCK_CHANNEL) {
        const auto channel = static_cast<uint8_t>(r.info);
        if (r.service != 0)
            h.driverChannels.insert(channel);
        else
            h.driverChannels.erase(channel);
    } else {
        switch (accessCommand(r, command)->access) {
        case Access::EnterMaintenance: h.maintenance = true; break;
        case Access::LeaveMaintenance: h.maintenance = false; break;
        case Access::Acquire: ++h.nesting; break;
        case Access::Release: h.nesting = h.nesting > 0 ? h.nesting - 1 : 0; break;
        case Access::Lock: h.locks.insert(lockedDrive(*command)); break;
        case Access::Unlock:
            // Unlocking the whole configuration gives back every host drive lock.
            if (const uint32_t d = lockedDrive(*command); d == WHOLE_CONFIGURATION)
                h.locks.clear();
            else
                h.locks.erase(d);
            break;
        case Access::BeginHotPlug: h.hotPlug = true; break;
        case Access::EndHotPlug: h.hotPlug = false; break;
        case Access::BeginDiskChange: h.diskChange = true; break;
        case Access::EndDiskChange: h.diskChange = false; break;
        }
    }
    if (h.empty())
        held_.erase(controller);
}

void SessionHolds::giveBack(const char* user)
{
    std::lock_guard<std::mutex> hold(g_holdsMutex);
    for (const auto& [controller, holds] : held_)
        giveBackOn(controller, holds, user);
    held_.clear();
}

void SessionHolds::giveBackOn(uint16_t c, const ControllerHolds& h, const char* user) const
{
    // The console's own order of unwinding: the disk change bracket, the hot
    // plug with the driver's locks, the host drive locks, the nested access,
    // Maintenance Mode. What another live session of the service took as
    // well stays for that session to give back.
    const auto shared = [this, c](const std::function<bool(const ControllerHolds&)>& has) {
        return heldElsewhere(this, c, has);
    };
    if (h.diskChange && !shared([](const ControllerHolds& o) { return o.diskChange; })) {
        uint8_t zero = 0;
        logGiveBack(user, "the disk change", c,
                    driver_call(c, [&] { return ctl_set_controller_byte_27(c, &zero); }));
    }
    if (h.hotPlug && !shared([](const ControllerHolds& o) { return o.hotPlug; }))
        logGiveBack(user, "the hot plug", c, driver_call(c, [&] { return ctl_end_hot_plug(c, 0); }));

    std::vector<uint16_t> drives;
    for (uint16_t d : h.driverHostDrives)
        if (!shared([d](const ControllerHolds& o) { return o.driverHostDrives.count(d) != 0; }))
            drives.push_back(d);
    for (size_t from = 0; from < drives.size(); from += LOCK_MAX_DRIVES) {
        const auto n = static_cast<uint16_t>(std::min<size_t>(LOCK_MAX_DRIVES, drives.size() - from));
        const CtlResult rc = driver_call(c, [&] { return ctl_lock_host_drives(c, 0, n, drives.data() + from); });
        for (size_t i = from; i < from + n; ++i)
            logGiveBack(user, "the driver's lock of host drive " + std::to_string(drives[i]), c, rc);
    }
    bool driverLocks = !drives.empty();
    for (uint16_t ch : h.driverChannels) {
        if (shared([ch](const ControllerHolds& o) { return o.driverChannels.count(ch) != 0; }))
            continue;
        driverLocks = true;
        logGiveBack(user, "the driver's lock of channel " + std::to_string(ch), c,
                    driver_call(c, [&] { return ctl_lock_channel(c, 0, ch); }));
    }
    if (driverLocks)
        (void)driver_call(c, [&] { return ctl_notify_maintenance(c, NOTICE_END_HOT_PLUG, NOTICE_TIMEOUT, 0); });

    // The set's order puts the whole configuration last, after the single drives.
    for (uint32_t d : h.locks) {
        if (shared([d](const ControllerHolds& o) { return o.locks.count(d) != 0; }))
            continue;
        uint8_t record[4];
        wire::put32(record, 0, d);
        (void)driver_call(c, [&] {
            return ctl_notify_maintenance(c, NOTICE_END_HOST_DRIVE, 0, static_cast<uint16_t>(d));
        });
        logGiveBack(user, driveText(d), c, driver_call(c, [&] { return ctl_unlock_one_host_drive(c, d, record); }));
    }
    // The controller counts the nested access of every holder: this session
    // gives back its own share.
    for (uint32_t k = 0; k < h.nesting; ++k)
        logGiveBack(user, "the nested access", c,
                    driver_call(c, [&] { return ctl_unlock_host_drive_access(c, CTL_TARGET_CONTROLLER); }));
    if (h.maintenance && !shared([](const ControllerHolds& o) { return o.maintenance; })) {
        (void)driver_call(c, [&] { return ctl_notify_maintenance(c, NOTICE_END_MAINTENANCE, 0, 0); });
        logGiveBack(user, "Maintenance Mode", c,
                    driver_call(c, [&] { return ctl_unlock_configuration(c, 0, CTL_TARGET_CONTROLLER); }));
    }
}
