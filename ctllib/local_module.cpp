// Local driver module: one driver request record per library request,
// written to the controller's file and answered through the same file.
#include "local_module.h"

#include "access_owner.h"
#include "byte_order.h"
#include "ctl_driver_records.h"
#include "driver_io.h"
#include "driver_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Written only by local_open, before other threads use the module.
uint8_t g_hostTable[LOCAL_MAX_CONTROLLERS] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Reset by local_open from KZMH_PROC_ROOT; entryPath and rescan build every file path from it.
std::string g_procRoot = "/proc/scsi";

// Entry 3 under the default root gives "/proc/scsi/kzmh/3".
std::string entryPath(uint8_t entry) { return g_procRoot + "/kzmh/" + std::to_string(entry); }

// The file of controller n; ENOENT for a controller without an entry.
CtlResult controllerPath(uint16_t controller, std::string& path)
{
    // Controller numbers are positions in the host table that local_open fills, not driver
    // entries. A number of 20 or more, or one past the probed entries, comes back as
    // LOCAL_NO_ENTRY.
    uint8_t entry = local_host_entry(controller);
    if (entry == LOCAL_NO_ENTRY)
        return ctlErrno(ENOENT);
    path = entryPath(entry);
    return CTL_OK;
}

// Buffers of a fixed-size driver request.
struct FixedExchange {
    // Value-initialised to zero, which is what drvPutHeader expects; unwritten code-area bytes go
    // out as zero, and reply bytes the driver did not fill read as zero.
    uint8_t record[DRV_RECORD_SIZE] = {};
    uint8_t reply[DRV_REPLY_SIZE] = {};
};

// Sends a fixed-size record (header already zeroed) and reads its reply.
CtlResult sendFixed(uint16_t controller, uint16_t code, uint16_t recordController, FixedExchange& x)
{
    std::string path;
    CtlResult rc = controllerPath(controller, path);
    if (rc != CTL_OK)
        return rc;
    // Fixed requests always carry service 0. `recordController` is the number written into the
    // record, 0 for the driver-wide version and count requests.
    drvPutHeader(x.record, code, recordController, 0);
    size_t got = 0;
    return drvExchange(path.c_str(), x.record, sizeof x.record, x.reply, sizeof x.reply, &got);
}

// True when the request's buffer holds at least `need` bytes.
bool hasBuffer(const CtlRequest& r, size_t need)
{
    // A need of 0 accepts a null buffer.
    return r.length >= need && (need == 0 || r.buffer != nullptr);
}

CtlResult driverVersion(uint16_t c, CtlRequest& r)
{
    FixedExchange x;
    CtlResult rc = sendFixed(c, DRVREQ_DRIVER_VERSION, 0, x);
    if (rc == CTL_OK)
        r.info = wire::get16(x.reply, DRV_REPLY_DATA);
    return rc;
}

CtlResult osVersion(uint16_t c, CtlRequest& r)
{
    if (!hasBuffer(r, OS_VERSION_WIRE_SIZE))
        return CTLERR_BAD_ARGUMENT;
    FixedExchange x;
    CtlResult rc = sendFixed(c, DRVREQ_OS_VERSION, 0, x);
    if (rc != CTL_OK)
        return rc;
    auto* out = static_cast<uint8_t*>(r.buffer);
    // The whole wire size is cleared first, so every byte after the five letters of "Linux" (from
    // offset 10) is zero; the name carries no NUL of its own.
    std::memset(out, 0, OS_VERSION_WIRE_SIZE);
    out[0] = OS_CODE_LINUX;
    out[1] = x.reply[8];
    out[2] = x.reply[9];
    wire::put16(out, 3, wire::get16(x.reply, 10));
    wire::putBytes(out, 5, "Linux", 5);
    return CTL_OK;
}

CtlResult systemInfo(CtlRequest& r)
{
    if (!hasBuffer(r, SYSINFO_HEAD_SIZE))
        return CTLERR_BAD_ARGUMENT;
    // Answered without any driver exchange: the caller gets a zeroed head.
    std::memset(r.buffer, 0, SYSINFO_HEAD_SIZE);
    return CTL_OK;
}

CtlResult controllerType(uint16_t c, CtlRequest& r)
{
    if (!hasBuffer(r, CTL_TYPE_WIRE_SIZE))
        return CTLERR_BAD_ARGUMENT;
    FixedExchange x;
    CtlResult rc = sendFixed(c, DRVREQ_CONTROLLER_TYPE, c, x);
    if (rc != CTL_OK)
        return rc;
    auto* out = static_cast<uint8_t*>(r.buffer);
    std::memset(out, 0, CTL_TYPE_WIRE_SIZE);
    // Reply fields are moved to new offsets and widened: reply byte 8 becomes a 16-bit word and
    // the word at 10 a 32-bit value. Output bytes 8 and 9 stay zero.
    wire::put16(out, 0, wire::get16(x.reply, 12));
    wire::put16(out, 2, x.reply[8]);
    wire::put32(out, 4, wire::get16(x.reply, 10));
    wire::put16(out, 10, wire::get16(x.reply, 18));
    wire::put16(out, 12, wire::get16(x.reply, 20));
    wire::put16(out, 14, wire::get16(x.reply, 22));
    return CTL_OK;
}

// True when the host drive list of a driver lock fits the code area behind
// its flag and count bytes.
bool lockListFits(const CtlRequest& r)
{
    // Each host drive takes two bytes, so a length of 6 means 3 drives; an odd length is refused.
    // The buffer check runs last so that a zero length needs no buffer.
    return r.length % 2 == 0 && r.length / 2 <= LOCK_MAX_DRIVES && hasBuffer(r, r.length);
}

CtlResult lockHostDrives(uint16_t c, CtlRequest& r)
{
    if (!lockListFits(r))
        return CTLERR_BAD_ARGUMENT;
    FixedExchange x;
    // Code-area layout: the service byte, the drive count byte, then the list itself.
    x.record[DRV_CODE_AREA] = r.service;
    x.record[DRV_CODE_AREA + 1] = static_cast<uint8_t>(r.length / 2);
    wire::putBytes(x.record, DRV_CODE_AREA + 2, r.buffer, r.length);
    return sendFixed(c, DRVREQ_LOCK_HOST_DRIVES, c, x);
}

CtlResult lockChannel(uint16_t c, CtlRequest& r)
{
    FixedExchange x;
    x.record[DRV_CODE_AREA] = r.service;
    // Only the low byte of r.info reaches the driver.
    x.record[DRV_CODE_AREA + 1] = static_cast<uint8_t>(r.info);
    return sendFixed(c, DRVREQ_LOCK_CHANNEL, c, x);
}

CtlResult event(uint16_t c, CtlRequest& r)
{
    if (!hasBuffer(r, EVENT_RECORD_WIRE_SIZE))
        return CTLERR_BAD_ARGUMENT;
    FixedExchange x;
    // The service and r.info go out as 32-bit words ahead of the event record. The reply's word at
    // 8 and its record at 12 are written back into r.info and the caller's buffer.
    wire::put32(x.record, DRV_CODE_AREA, r.service);
    wire::put32(x.record, DRV_CODE_AREA + 4, r.info);
    wire::putBytes(x.record, DRV_CODE_AREA + 8, r.buffer, EVENT_RECORD_WIRE_SIZE);
    CtlResult rc = sendFixed(c, DRVREQ_EVENT, c, x);
    if (rc != CTL_OK)
        return rc;
    r.info = wire::get32(x.reply, 8);
    wire::getBytes(x.reply, 12, r.buffer, EVENT_RECORD_WIRE_SIZE);
    return CTL_OK;
}

CtlResult rescan(uint16_t c, CtlRequest& r)
{
    // The low byte of r.info is the mode and the rest is the drive. For example, 0x0201 gives mode
    // 1 and drive 2.
    uint8_t mode = static_cast<uint8_t>(r.info);
    uint32_t drive = r.info >> 8;  // every higher bit, so 256 + d never passes as d
    if (drive > RESCAN_MAX_DRIVE)
        return CTLERR_BAD_ARGUMENT;
    FixedExchange x;
    wire::put16(x.record, DRV_CODE_AREA, static_cast<uint16_t>(drive));
    x.record[DRV_CODE_AREA + 2] = mode;
    CtlResult rc = sendFixed(c, DRVREQ_RESCAN, c, x);
    // Only modes 1 and 2 go on to the SCSI mid-layer file. Any other mode, or a failed exchange,
    // ends here with the exchange's result.
    if (rc != CTL_OK || (mode != 1 && mode != 2))
        return rc;
    // The reply holds four bytes per drive from its data area; the first three are written after
    // the host number.
    const uint8_t* e = x.reply + DRV_REPLY_DATA + 4 * drive;
    char line[96];
    // The host number written is the driver entry, not the caller's controller number.
    int n = std::snprintf(line, sizeof line, "scsi %s-single-device %d %d %d %d",
                          mode == 1 ? "add" : "remove", local_host_entry(c), e[0], e[1], e[2]);
    std::string path = g_procRoot + "/scsi";
    // snprintf's count leaves out the NUL, hence the +1.
    return drvWriteText(path.c_str(), line, static_cast<size_t>(n) + 1);  // with its NUL
}

// The checks of a controller command that come before any file is touched:
// its command, data and sense areas and the controller's file.
CtlResult commandFile(uint16_t c, const CtlRequest& r, CommandAreas& areas, std::string& path)
{
    // Checks run in this order: function, command buffer, areas, then the file path.
    // local_command_file answers with this same order, so a caller learns the refusal before it
    // opens a write file.
    if (r.function != CTLFN_COMMAND)
        return CTLERR_NOT_SERVED;
    if (r.length < CTL_COMMAND_WIRE_SIZE || r.buffer == nullptr)
        return CTLERR_BAD_ARGUMENT;
    const CtlCommand& cmd = *static_cast<const CtlCommand*>(r.buffer);
    CtlResult rc = drvCommandAreas(cmd, r.service, areas);
    if (rc != CTL_OK)
        return rc;
    return controllerPath(c, path);
}

CtlResult command(uint16_t c, CtlRequest& r, DrvFiles* files)
{
    CommandAreas areas;
    std::string path;
    CtlResult rc = commandFile(c, r, areas, path);
    if (rc != CTL_OK)
        return rc;
    const CtlCommand& cmd = *static_cast<const CtlCommand*>(r.buffer);

    // drvCommandAreas has already bounded `extra` by CTL_MAX_TRANSFER, so neither size can exceed
    // the fixed size plus 1 MiB.
    size_t extra = size_t{areas.dataSize} + areas.senseSize;
    size_t recordSize = DRV_RECORD_SIZE + extra;
    size_t replySize = DRV_REPLY_SIZE + extra;
    // The empty parentheses zero both buffers. With nothrow, a failed allocation turns into
    // CTLERR_NO_MEMORY instead of an exception.
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[recordSize]());
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[replySize]());
    if (!record || !reply)
        return CTLERR_NO_MEMORY;

    drvPutHeader(record.get(), DRVREQ_COMMAND, c, r.service);
    drvPutCommand(record.get(), cmd, r.service);
    // Data goes from DRV_DATA_OFFSET with sense right behind it; the reply mirrors this from
    // DRV_REPLY_DATA.
    wire::putBytes(record.get(), DRV_DATA_OFFSET, areas.data, areas.dataSize);
    wire::putBytes(record.get(), DRV_DATA_OFFSET + areas.dataSize, areas.sense, areas.senseSize);

    size_t got = 0;
    rc = drvExchange(path.c_str(), record.get(), recordSize, reply.get(), replySize, &got, files);
    if (rc != CTL_OK)
        return rc;

    // Copy back only what the driver returned: a short reply leaves the rest
    // of the caller's buffers as they were.
    size_t body = got > DRV_REPLY_DATA ? got - DRV_REPLY_DATA : 0;
    size_t dataBack = body < areas.dataSize ? body : areas.dataSize;
    size_t senseBack = body > areas.dataSize ? body - areas.dataSize : 0;
    if (senseBack > areas.senseSize)
        senseBack = areas.senseSize;
    wire::getBytes(reply.get(), DRV_REPLY_DATA + areas.dataSize, areas.sense, senseBack);
    wire::getBytes(reply.get(), DRV_REPLY_DATA, areas.data, dataBack);

    // The data is copied back before the status is looked at, so a controller failure still
    // returns whatever came back. Status 0x00050002 sets r.info to 5 and answers CTLERR_CONTROLLER
    // + 2.
    uint32_t status = wire::get32(reply.get(), DRV_REPLY_STATUS);
    if ((status & 0xFFFF) == 1)
        return CTL_OK;
    r.info = status >> 16;
    return CTLERR_CONTROLLER + (status & 0xFFFF);
}

}  // namespace

uint8_t local_host_entry(uint16_t controller)
{
    // The bounds check keeps numbers of 20 or more out of the table.
    return controller < LOCAL_MAX_CONTROLLERS ? g_hostTable[controller] : LOCAL_NO_ENTRY;
}

CtlResult local_list_interfaces(InterfaceRecord* records, int* count)
{
    if (count == nullptr)
        return CTLERR_BAD_ARGUMENT;
    // With no room or no records, only the count is set, which tells the caller how many records
    // there are.
    if (*count > 0 && records != nullptr) {
        records[0] = InterfaceRecord{};
        std::strcpy(records[0].name, LOCAL_INTERFACE_NAME);
        records[0].direct = 1;
        records[0].remote = 0;
    }
    *count = 1;
    return CTL_OK;
}

CtlResult local_open(const char* name, uint8_t* access, int* handle, const char* /*user*/,
                     const char* /*password*/)
{
    if (name == nullptr || std::strcmp(name, LOCAL_INTERFACE_NAME) != 0)
        return CTLERR_BAD_ARGUMENT;
    const char* root = std::getenv("KZMH_PROC_ROOT");
    // An empty KZMH_PROC_ROOT counts as unset.
    g_procRoot = root != nullptr && *root != '\0' ? root : "/proc/scsi";
    // The table is cleared before probing, so a second open keeps no stale entries.
    std::memset(g_hostTable, LOCAL_NO_ENTRY, sizeof g_hostTable);
    int used = 0;
    for (int i = 0; i < LOCAL_MAX_CONTROLLERS; ++i) {
        // Existing entries are packed in order. If only entries 0 and 2 open, controller 0 maps to
        // entry 0 and controller 1 to entry 2.
        if (drvProbe(entryPath(static_cast<uint8_t>(i)).c_str()) == CTL_OK)
            g_hostTable[used++] = static_cast<uint8_t>(i);
    }
    if (access != nullptr)
        *access = 0;
    if (handle != nullptr)
        *handle = 0;
    return CTL_OK;
}

CtlResult local_close(int handle)
{
    // Only handle 0 is valid, the one local_open hands out.
    return handle == 0 ? CTL_OK : CTLERR_BAD_ARGUMENT;
}

CtlResult local_controller_count(int handle, int* count)
{
    if (handle != 0 || count == nullptr)
        return CTLERR_BAD_ARGUMENT;
    std::string path;
    // Probing controller 0's file first turns a missing driver into the open's errno before any
    // record is written.
    CtlResult rc = controllerPath(0, path);
    if (rc == CTL_OK)
        rc = drvProbe(path.c_str());
    if (rc != CTL_OK)
        return rc;
    FixedExchange x;
    rc = sendFixed(0, DRVREQ_CONTROLLER_COUNT, 0, x);
    if (rc != CTL_OK)
        return rc;
    int n = wire::get16(x.reply, DRV_REPLY_DATA);
    *count = n < LOCAL_MAX_CONTROLLERS ? n : LOCAL_MAX_CONTROLLERS;
    return CTL_OK;
}

CtlResult local_request(int handle, uint16_t controller, CtlRequest* request)
{
    // With null files, drvExchange opens and closes its files itself.
    return local_request_files(handle, controller, request, nullptr);
}

CtlResult local_command_file(uint16_t controller, const CtlRequest* request, std::string& path)
{
    if (request == nullptr)
        return CTLERR_BAD_ARGUMENT;
    CommandAreas areas;
    // The areas are worked out only for the checks and then dropped; only the path is returned.
    return commandFile(controller, *request, areas, path);
}

namespace {

// Serves one library request of the table above.
CtlResult serve(uint16_t controller, CtlRequest& r, DrvFiles* files)
{
    // Of all the functions, only a controller command receives the caller's files.
    switch (r.function) {
    case CTLFN_DRIVER_VERSION: return driverVersion(controller, r);
    case CTLFN_OS_VERSION: return osVersion(controller, r);
    case CTLFN_SYSTEM_INFO: return systemInfo(r);
    case CTLFN_CONTROLLER_TYPE: return controllerType(controller, r);
    case CTLFN_LOCK_HOST_DRIVES: return lockHostDrives(controller, r);
    case CTLFN_LOCK_CHANNEL: return lockChannel(controller, r);
    case CTLFN_EVENT: return event(controller, r);
    case CTLFN_RESCAN: return rescan(controller, r);
    case CTLFN_COMMAND: return command(controller, r, files);
    default: return CTLERR_NOT_SERVED;
    }
}

}  // namespace

CtlResult local_request_files(int handle, uint16_t controller, CtlRequest* request, DrvFiles* files,
                              CtlAccessOwner* owner)
{
    if (handle != 0 || request == nullptr)
        return CTLERR_BAD_ARGUMENT;
    CtlRequest& r = *request;
    // A request that needs no access is served directly, with no owner involved.
    if (!ctl_is_access_request(r))
        return serve(controller, r, files);
    // An access request goes out only for the controller's owner. What the
    // module refuses before touching a file it refuses before the owner
    // lock too.
    if (r.function == CTLFN_LOCK_HOST_DRIVES && !lockListFits(r))
        return CTLERR_BAD_ARGUMENT;
    std::string path;
    // Resolving the path here makes an unknown controller or a refused command fail before the
    // owner is taken.
    CtlResult rc = r.function == CTLFN_COMMAND ? local_command_file(controller, request, path)
                                               : controllerPath(controller, path);
    if (rc != CTL_OK)
        return rc;
    CtlAccessOwner& holder = owner != nullptr ? *owner : ctl_current_owner();
    // The lambda captures by reference, so serve runs on the caller's request and files inside
    // carry.
    return holder.carry(controller, path.c_str(), r, [&] { return serve(controller, r, files); });
}
