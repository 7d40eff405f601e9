// The library request and the controller command, in memory and on the wire.
//
// In memory both hold real pointers; on the wire (driver records, remote
// packets) their address fields are 32 bits wide and travel as 0: the
// receiver sets them to its own buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl_errors.h"

constexpr size_t CTL_REQUEST_WIRE_SIZE = 24;
constexpr size_t CTL_COMMAND_WIRE_SIZE = 64;

constexpr uint16_t CTLFN_COMMAND = 32;  // controller command

constexpr uint8_t CTLSVC_RAW = 3;     // passes SCSI commands to devices
constexpr uint8_t CTLSVC_CACHE = 9;   // IOCTL commands, block transfers, host drive commands
constexpr uint8_t CTLSVC_SCREEN = 11; // known to the event texts only

constexpr uint16_t CTLOP_BLOCK_READ = 1;
constexpr uint16_t CTLOP_BLOCK_WRITE = 2;  // service 9
constexpr uint16_t CTLOP_SCSI = 2;         // service 3
constexpr uint16_t CTLOP_IOCTL = 5;
constexpr uint16_t CTLOP_ACCESS_RESET = 6;

constexpr uint32_t CTL_TARGET_CONTROLLER = 0xFFFF;

// Library request (24 bytes on the wire).
struct CtlRequest {
    uint16_t function = 0;   // 0: 32 = controller command, 1..24 = driver-level requests
    uint8_t readOnly = 0;    // 2: 1 when the request only reads
    uint8_t service = 0;     // 3: controller service, or a function-specific byte
    uint32_t info = 0;       // 4: function-specific argument and result
    uint16_t length = 0;     // 12: length of the buffer (64 for function 32)
    void* buffer = nullptr;  // 16: the CtlCommand for function 32, else the function's record
};

// Controller command (64 bytes on the wire). The fields at 10..20 serve the
// IOCTL, block transfer and access reset layouts; the raw SCSI layout uses
// key (direction) and the fields from 24 on.
struct CtlCommand {
    uint32_t boardNode = 0;     // 0
    uint32_t commandIndex = 0;  // 4, reserved
    uint16_t opcode = 0;        // 8
    uint16_t size = 0;          // 10: parameter size, or host drive of a block transfer or reset
    uint32_t key = 0;           // 12: key, first block, or raw direction
    uint32_t target = 0;        // 16: target, or number of blocks
    void* param = nullptr;      // 20: parameter record, or block data
    // raw SCSI layout
    void* data = nullptr;       // 24
    uint32_t dataLength = 0;    // 28
    uint32_t cdbLength = 0;     // 32
    uint8_t cdb[12] = {};       // 36
    uint8_t bus = 0;            // 48
    uint8_t targetId = 0;       // 49
    uint8_t lun = 0;            // 50
    uint32_t senseLength = 0;   // 52
    void* sense = nullptr;      // 56
};

// Encodes a request into 24 wire bytes; the buffer address travels as 0.
// False when outSize is too small.
bool ctlEncodeRequest(const CtlRequest& r, uint8_t* out, size_t outSize);
// Decodes 24 wire bytes; the buffer pointer is left as the caller set it.
bool ctlDecodeRequest(const uint8_t* in, size_t inSize, CtlRequest& r);
// Encodes a command into 64 wire bytes; address fields travel as 0.
// False when outSize is too small.
bool ctlEncodeCommand(const CtlCommand& c, uint8_t* out, size_t outSize);
// Decodes 64 wire bytes; the pointer fields are left as the caller set them.
bool ctlDecodeCommand(const uint8_t* in, size_t inSize, CtlCommand& c);

// What the driver runs a controller command as, told as the driver tells
// it: an IOCTL by its opcode, whatever service byte it carries; every other
// opcode by the service it is sent to. The one rule of the local driver
// record, the remote packet and the service that unpacks it, and of the
// classifications built on it (configuration access, the read-only rule).
enum class CtlCommandKind : uint8_t {
    Ioctl,        // opcode 5, any service: key, target and parameter record
    BlockRead,    // service 9, opcode 1: host drive, first block, count, data
    BlockWrite,   // service 9, opcode 2
    AccessReset,  // service 9, opcode 6: the host drive in the size field
    CacheNoData,  // service 9, opcodes 0 and 3: the IOCTL head, no data
    Scsi,         // service 3, opcode 2: the raw fields, data and sense
    RawNoData,    // service 3, opcodes 0 and 3: the raw fields, no data
    NotServed,    // anything else: the driver module refuses it unsent
};
// The kind of command `c` sent to `service`.
CtlCommandKind ctlCommandKind(const CtlCommand& c, uint8_t service);
// True when a command of kind `k` carries the raw SCSI fields (command
// offsets 12 to 52), false when it carries the IOCTL head (10, 12 and 16).
constexpr bool ctlRawFields(CtlCommandKind k)
{
    return k == CtlCommandKind::Scsi || k == CtlCommandKind::RawNoData;
}

// Where a controller command's data and sense lie: their sizes, and the
// command's address fields that point at them (command offsets: 20 the
// parameter record or block data, 24 the raw data, 56 the raw sense; 0 for
// none). The one rule of the local driver record, the remote packet and the
// service that unpacks it.
struct CommandLayout {
    uint64_t dataSize = 0;
    uint64_t senseSize = 0;
    uint8_t dataField = 0;
    uint8_t senseField = 0;
};
// The layout of command `c` sent to `service`, by its kind: an IOCTL its
// parameter, a block transfer its blocks, the SCSI command its data and
// sense, the other kinds nothing. CTLERR_NOT_SERVED for a kind not served.
CtlResult ctlCommandLayout(const CtlCommand& c, uint8_t service, CommandLayout& out);
// The buffer that the address field at command offset `field` holds (null for 0).
void* ctlAreaBuffer(const CtlCommand& c, uint8_t field);
// Points the address field at command offset `field` at `buffer` (0: nothing).
void ctlSetAreaBuffer(CtlCommand& c, uint8_t field, void* buffer);
