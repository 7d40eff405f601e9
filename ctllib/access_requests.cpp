#include "access_requests.h"

#include "byte_order.h"
#include "ctl_command_table.h"
#include "ctl_driver_records.h"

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

// True for the commands that take access; the others give it back.
constexpr bool takes(Access a)
{
    switch (a) {
    case Access::EnterMaintenance:
    case Access::Acquire:
    case Access::Lock:
    case Access::BeginHotPlug:
    case Access::BeginDiskChange:
        return true;
    default:
        return false;
    }
}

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

// The carried command of a controller command request, else nullptr.
const CtlCommand* commandOf(const CtlRequest& r)
{
    if (r.function != CTLFN_COMMAND || r.buffer == nullptr || r.length < CTL_COMMAND_WIRE_SIZE)
        return nullptr;
    return static_cast<const CtlCommand*>(r.buffer);
}

// The access row of an IOCTL, whatever service byte it carries (the driver
// runs it as an IOCTL on every service); nullptr for every other request.
const AccessCommand* accessCommand(const CtlRequest& r)
{
    const CtlCommand* c = commandOf(r);
    if (c == nullptr || ctlCommandKind(*c, r.service) != CtlCommandKind::Ioctl)
        return nullptr;
    for (const AccessCommand& a : kAccessCommands)
        if (ctl_command_def(a.command).key == c->key)
            return &a;
    return nullptr;
}

// True for the reset of a host drive's access, which ends what another
// holder holds on it.
bool isAccessReset(const CtlRequest& r)
{
    const CtlCommand* c = commandOf(r);
    return c != nullptr && ctlCommandKind(*c, r.service) == CtlCommandKind::AccessReset;
}

// The host drive of a lock or unlock: the u32 of its record.
uint32_t lockedDrive(const CtlCommand& c)
{
    if (c.param != nullptr && c.size >= 4)
        return wire::get32(static_cast<const uint8_t*>(c.param), 0);
    return c.target;
}

}  // namespace

bool ctl_is_access_request(const CtlRequest& r)
{
    return r.function == CTLFN_LOCK_HOST_DRIVES || r.function == CTLFN_LOCK_CHANNEL || accessCommand(r) != nullptr ||
           isAccessReset(r);
}

bool CtlAccessHolds::empty() const
{
    return !maintenance && nesting == 0 && locks.empty() && !hotPlug && !diskChange && driverHostDrives.empty() &&
           driverChannels.empty();
}

void CtlAccessHolds::note(const CtlRequest& r, CtlResult result)
{
    // A take holds once it is answered; a give-back that went out, or was
    // tried, leaves nothing of what it gives back held, whatever the answer:
    // what the controller kept is a stale hold that no program owns.
    const bool answered = result == CTL_OK;
    if (r.function == CTLFN_LOCK_HOST_DRIVES || r.function == CTLFN_LOCK_CHANNEL) {
        const bool lock = r.service != 0;  // the flag: 1 lock, 0 unlock
        if (lock && !answered)
            return;
        const auto mark = [lock](auto& held, auto item) {
            if (lock)
                held.insert(item);
            else
                held.erase(item);
        };
        if (r.function == CTLFN_LOCK_CHANNEL) {
            mark(driverChannels, static_cast<uint8_t>(r.info));
            return;
        }
        const auto* list = static_cast<const uint8_t*>(r.buffer);
        for (size_t i = 0; list != nullptr && 2 * i + 2 <= r.length; ++i)
            mark(driverHostDrives, wire::get16(list, 2 * i));
        return;
    }
    // A failed take holds nothing; the access reset ends another's hold, not
    // one of this holder's.
    const AccessCommand* a = accessCommand(r);
    if (a == nullptr || (takes(a->access) && !answered))
        return;
    switch (a->access) {
    case Access::EnterMaintenance: maintenance = true; break;
    case Access::LeaveMaintenance: maintenance = false; break;
    case Access::Acquire: ++nesting; break;
    case Access::Release: nesting = nesting > 0 ? nesting - 1 : 0; break;
    case Access::Lock: locks.insert(lockedDrive(*commandOf(r))); break;
    case Access::Unlock:
        // Unlocking the whole configuration gives back every host drive lock.
        if (const uint32_t d = lockedDrive(*commandOf(r)); d == CTL_WHOLE_CONFIGURATION)
            locks.clear();
        else
            locks.erase(d);
        break;
    case Access::BeginHotPlug: hotPlug = true; break;
    case Access::EndHotPlug: hotPlug = false; break;
    case Access::BeginDiskChange: diskChange = true; break;
    case Access::EndDiskChange: diskChange = false; break;
    }
}
