// Library requests of configuration access as the tests build them: each
// holds the command and the record it points to, and points at them once
// it is about to go (`pointed`), wherever it was copied to.
#pragma once

#include "byte_order.h"
#include "ctl_driver_records.h"
#include "ctl_request.h"

#include <cstdint>
#include <vector>

namespace accesstest {

// One library request with the command and record it points to.
struct Request {
    CtlRequest r;
    CtlCommand cmd;
    std::vector<uint8_t> data;

    // The request, pointing at this object's own command and record.
    CtlRequest& pointed()
    {
        uint8_t* record = data.empty() ? nullptr : data.data();
        cmd.param = record;
        r.buffer = r.function == CTLFN_COMMAND ? static_cast<void*>(&cmd) : record;
        return r;
    }
};

// A controller command of `opcode` sent to the cache service.
inline Request command(uint16_t opcode)
{
    Request q;
    q.cmd.opcode = opcode;
    q.r.function = CTLFN_COMMAND;
    q.r.service = CTLSVC_CACHE;
    q.r.length = CTL_COMMAND_WIRE_SIZE;
    return q;
}

// An IOCTL that changes the controller, `param` bytes as its record.
inline Request ioctl(uint32_t key, uint32_t target, std::vector<uint8_t> param = {})
{
    Request q = command(CTLOP_IOCTL);
    q.data = std::move(param);
    q.cmd.size = static_cast<uint16_t>(q.data.size());
    q.cmd.key = key;
    q.cmd.target = target;
    return q;
}

// The request `q` with another service byte.
inline Request onService(Request q, uint8_t service)
{
    q.r.service = service;
    return q;
}

// The lock (0x72) or unlock (0x73) of host drive d.
inline Request driveLock(uint32_t key, uint32_t d)
{
    std::vector<uint8_t> record(4);
    wire::put32(record.data(), 0, d);
    return ioctl(key, d, record);
}

// A lock (flag 1) or unlock of host drives in the driver (function 17).
inline Request driverDrives(uint8_t flag, const std::vector<uint16_t>& drives)
{
    Request q;
    q.data.resize(2 * drives.size());
    for (size_t i = 0; i < drives.size(); ++i)
        wire::put16(q.data.data(), 2 * i, drives[i]);
    q.r.function = CTLFN_LOCK_HOST_DRIVES;
    q.r.service = flag;
    q.r.length = static_cast<uint16_t>(q.data.size());
    return q;
}

// A lock (flag 1) or unlock of a channel in the driver (function 18).
inline Request driverChannel(uint8_t flag, uint8_t channel)
{
    Request q;
    q.r.function = CTLFN_LOCK_CHANNEL;
    q.r.service = flag;
    q.r.info = channel;
    return q;
}

// The reset of a host drive's access (opcode 6, the host drive in the size field).
inline Request accessReset(uint16_t d)
{
    Request q = command(CTLOP_ACCESS_RESET);
    q.cmd.size = d;
    return q;
}

}  // namespace accesstest
