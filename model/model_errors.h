// The model's own error codes (class 0x04000000 of the library error code).
// Codes not listed here are never set by the model.
#pragma once

#include <cerrno>
#include <cstdint>

#include "ctl_errors.h"
#include "remote_packet.h"

using ModelError = uint32_t;

constexpr ModelError MODERR_CLASS = 0x04000000;
constexpr ModelError MODERR_REPORT = 0x04000000;             // + n: report writer failure n (0..9)
constexpr ModelError MODERR_NO_MEMORY = 0x04000001;          // an allocation failed
constexpr ModelError MODERR_LIB_OPEN = 0x04000002;           // opening the command library failed
constexpr ModelError MODERR_BAD_PARAMETER = 0x04000003;      // invalid parameter or request in this state
constexpr ModelError MODERR_NOT_SUPPORTED = 0x04000004;      // request not supported or not possible
constexpr ModelError MODERR_FILE_OPEN = 0x04000005;          // opening a file failed
constexpr ModelError MODERR_FILE_IO = 0x04000006;            // reading or writing a file failed
constexpr ModelError MODERR_NO_SPACE = 0x04000007;           // no free space (flash, drive numbers, split)
constexpr ModelError MODERR_CHECKSUM = 0x04000008;           // checksum error
constexpr ModelError MODERR_COMPONENT_MISSING = 0x04000009;  // firmware component missing, board data unusable
constexpr ModelError MODERR_ACTIVE_STATE = 0x0400000B;       // operation already active, or not active
constexpr ModelError MODERR_DRIVER_VERSION = 0x0400000C;     // driver reports version 0 or less
constexpr ModelError MODERR_FIRMWARE_VERSION = 0x0400000D;   // firmware level outside the served ranges
constexpr ModelError MODERR_UNKNOWN_FAMILY = 0x0400000E;     // class and subtype name no served family
// A reply holds a count that its record cannot hold or that passes the
// suite's limits (devices per channel, drives, host drive table entries,
// enclosure configurations, controllers of a machine): the read fails with
// this code instead of letting the count drive a loop. The console shows it
// as a protocol error.
constexpr ModelError MODERR_PROTOCOL = 0x04000013;
constexpr ModelError MODERR_EXPANSION_ABORTED = 0x04000014;  // online capacity expansion aborted
constexpr ModelError MODERR_DISK_TOO_SMALL = 0x04000015;     // newly plugged disk's capacity too low
constexpr ModelError MODERR_DISK_NOT_FOUND = 0x04000016;     // newly plugged disk not found
constexpr ModelError MODERR_COMPONENT_ID = 0x04000021;       // firmware file component id unknown

// True for a code that says the connection to a remote machine is gone (a
// failed send or receive, or a service that no longer knows the
// connection): every later request fails the same way, so a scan ends here.
constexpr bool ConnectionLost(uint32_t code)
{
    return (code & 0xFFFF0000u) == CTLERR_SOCKET || code == CTLERR_REMOTE_STATUS + STATUS_BAD_CONNECTION;
}

// True for an access request that was not sent because another live program
// (or another session of a service) owns the controller's configuration
// access: no take-over (giving everything back and trying again, forcing)
// may act on it.
constexpr bool AccessOwnedElsewhere(uint32_t code)
{
    return code == CTLERR_ACCESS_OWNED;
}

// True for a request that gave up waiting while another program's requests
// kept the controller busy (the errno class with EBUSY).
constexpr bool BusyWithAnotherProgram(uint32_t code)
{
    return code == CTLERR_ERRNO + EBUSY;
}

// True for controller status `status`, which reaches the model as
// 0x0100xxxx through the local driver and through a remote service alike.
constexpr bool IsControllerStatus(uint32_t code, uint16_t status)
{
    return code == CTLERR_CONTROLLER + status;
}

// The report writer's failure n (0..9) as a model error code.
constexpr ModelError ModelReportError(unsigned n) { return MODERR_REPORT + n; }
