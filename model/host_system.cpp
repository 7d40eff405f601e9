/*
 * Represents one machine reached through a transport module: its name, login, system records and
 * the controllers found on it. Connect and Login both end in ConnectAndEnumerate, which empties
 * the controller list, opens the interface, reads the OS version and system records, then builds
 * each controller in turn and keeps only the ones whose information could be read. A controller
 * kept busy by another program stops the enumeration, empties the list and is recorded in
 * busyController. Copying and assignment duplicate every field, including the stored user and
 * password, together with the controller array.
 */
#include "host_system.h"

#include "bounded_copy.h"
#include "ctl_driver_requests.h"
#include "local_module.h"
#include "model_errors.h"
#include "xport.h"

#include <cstring>

CHostSystem::CHostSystem(const char* hostName, int transport, int remote, int loginRequired, int available)
    : transportIndex(transport)
{
    // A name over HOST_NAME_MAX_CHARS only sets the error word; the object is still built and the
    // remaining fields are filled in.
    if (!CopyBoundedText(name, HOST_NAME_MAX_CHARS, hostName))
        error = MODERR_BAD_PARAMETER;
    info.remote = remote;
    info.loginRequired = loginRequired;
    // A local machine is always marked available, whatever the caller passed.
    info.available = remote == 0 ? 1 : available;
}

CHostSystem::CHostSystem(const CHostSystem& other) : CAbstrBase(other)
{
    CopyFieldsFrom(other);
    if (!controllers.AssignFrom(other.controllers))
        error = MODERR_NO_MEMORY;
}

CHostSystem::CHostSystem(CHostSystem&& other) noexcept
    : CAbstrBase(other), controllers(std::move(other.controllers))
{
    CopyFieldsFrom(other);
}

CHostSystem& CHostSystem::operator=(const CHostSystem& other)
{
    if (this != &other) {
        CAbstrBase::operator=(other);
        CopyFieldsFrom(other);
        // A failed array copy is reported only through the error word; the other fields have
        // already been copied.
        if (!controllers.AssignFrom(other.controllers))
            error = MODERR_NO_MEMORY;
    }
    return *this;
}

void CHostSystem::CopyFieldsFrom(const CHostSystem& other)
{
    transportIndex = other.transportIndex;
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(user, other.user, sizeof user);
    std::memcpy(password, other.password, sizeof password);
    info = other.info;
    busyController = other.busyController;
}

int CHostSystem::Connect()
{
    if (info.remote && info.loginRequired) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    return ConnectAndEnumerate(transportIndex, name, nullptr, nullptr);
}

int CHostSystem::Login(const char* userName, const char* pass)
{
    // A local machine takes no credentials, so the arguments are ignored and nothing is stored.
    if (!info.remote)
        return ConnectAndEnumerate(transportIndex, name, nullptr, nullptr);
    char newUser[sizeof user];
    char newPassword[sizeof password];
    // Both values are copied into temporaries first, so a refused pair leaves the stored user and
    // password unchanged.
    if (!CopyBoundedText(newUser, HOST_USER_MAX_CHARS, userName) ||
        !CopyBoundedText(newPassword, HOST_PASSWORD_MAX_CHARS, pass)) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    std::memcpy(user, newUser, sizeof user);
    std::memcpy(password, newPassword, sizeof password);
    return ConnectAndEnumerate(transportIndex, name, user, password);
}

int CHostSystem::ConnectAndEnumerate(int transport, const char* hostName, const char* userName,
                                     const char* pass)
{
    // The list is emptied before anything is checked, so a refused or failed connect leaves no
    // controllers from an earlier connect.
    controllers.SetSize(0);
    busyController = -1;
    // The transport must fit in 16 bits for xport_open_interface, and each text must fit its
    // field, e.g. a 257-character host name is refused.
    if (transport < 0 || transport > 0xFFFF || hostName == nullptr ||
        strnlen(hostName, HOST_NAME_MAX_CHARS + 1) > HOST_NAME_MAX_CHARS ||
        (userName != nullptr && strnlen(userName, HOST_USER_MAX_CHARS + 1) > HOST_USER_MAX_CHARS) ||
        (pass != nullptr && strnlen(pass, HOST_PASSWORD_MAX_CHARS + 1) > HOST_PASSWORD_MAX_CHARS)) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }

    error = xport_open_interface(static_cast<uint16_t>(transport), hostName, userName, pass);
    // A failed open of the local module leaves the library on its local controllers.
    if (error != 0 && transport > 0)
        return 0;

    // Transport 0 gets here even after a failed open; a failure of these reads then ends the
    // enumeration with no controllers.
    error = ctl_get_os_version(&info.os);
    if (error == 0)
        error = ctl_get_system_info(info.systemRecord, HOST_SYSTEM_ENTRIES);

    if (error == 0) {
        uint16_t count = 0;
        error = ctl_get_controller_count(&count);
        // A machine's service answers for its local driver's controllers.
        if (error == 0 && count > LOCAL_MAX_CONTROLLERS)
            error = MODERR_PROTOCOL;
        if (error == 0)
            for (int i = 0; i < count && !ConnectionLost(error) && busyController < 0; ++i) {
                AddControllerIfReadable(i);
                if (BusyWithAnotherProgram(error))
                    busyController = i;
            }
    }
    if (BusyWithAnotherProgram(error)) {
        if (busyController < 0)
            busyController = 0;  // the machine's own requests go through the first controller's file
        controllers.SetSize(0);
        return 0;
    }
    // Once at least one controller was kept, an error left by a later controller does not fail the
    // connect.
    if (controllers.count > 0)
        error = 0;
    return error == 0 ? 1 : 0;
}

void CHostSystem::AddControllerIfReadable(int index)
{
    // The candidate is built in place and copied into a new last slot only when it reports no
    // error and a non-negative index.
    CController candidate(index, 0, info);
    error = candidate.error;
    if (candidate.error != 0 || candidate.index < 0)
        return;
    if (!controllers.SetSize(controllers.count + 1)) {
        error = MODERR_NO_MEMORY;
        return;
    }
    controllers[controllers.count - 1] = candidate;
}
