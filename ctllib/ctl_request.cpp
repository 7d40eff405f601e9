// Wire codecs of the library request and the controller command.
#include "ctl_request.h"

#include "byte_order.h"

#include <cstring>

// Writes each field at its fixed wire offset through wire::put16 and put32; a null or short output
// buffer gets nothing written, and the call returns false.
bool ctlEncodeRequest(const CtlRequest& r, uint8_t* out, size_t outSize)
{
    if (out == nullptr || outSize < CTL_REQUEST_WIRE_SIZE)
        return false;
    // Zeroing all 24 bytes first leaves the gaps at 8..11 and 14..15 and the buffer address at 16
    // as 0 without writing each one.
    std::memset(out, 0, CTL_REQUEST_WIRE_SIZE);
    wire::put16(out, 0, r.function);
    out[2] = r.readOnly;
    out[3] = r.service;
    wire::put32(out, 4, r.info);
    wire::put16(out, 12, r.length);
    return true;  // the buffer address (16) and reserved words stay 0
}

// Reads the same offsets the encoder writes; the buffer pointer keeps whatever the caller set, so
// the receiver points it at its own record afterwards.
bool ctlDecodeRequest(const uint8_t* in, size_t inSize, CtlRequest& r)
{
    if (in == nullptr || inSize < CTL_REQUEST_WIRE_SIZE)
        return false;
    r.function = wire::get16(in, 0);
    r.readOnly = in[2];
    r.service = in[3];
    r.info = wire::get32(in, 4);
    r.length = wire::get16(in, 12);
    return true;
}

bool ctlEncodeCommand(const CtlCommand& c, uint8_t* out, size_t outSize)
{
    if (out == nullptr || outSize < CTL_COMMAND_WIRE_SIZE)
        return false;
    // Zeroing first leaves the pointer fields at 20, 24 and 56 and the unused bytes 51 and 60..63
    // as 0.
    std::memset(out, 0, CTL_COMMAND_WIRE_SIZE);
    wire::put32(out, 0, c.boardNode);
    wire::put32(out, 4, c.commandIndex);
    wire::put16(out, 8, c.opcode);
    wire::put16(out, 10, c.size);
    wire::put32(out, 12, c.key);
    wire::put32(out, 16, c.target);
    wire::put32(out, 28, c.dataLength);
    wire::put32(out, 32, c.cdbLength);
    // All 12 CDB bytes are copied, whatever cdbLength says.
    wire::putBytes(out, 36, c.cdb, sizeof c.cdb);
    out[48] = c.bus;
    out[49] = c.targetId;
    out[50] = c.lun;
    wire::put32(out, 52, c.senseLength);
    return true;  // address fields 20, 24 and 56 stay 0
}

bool ctlDecodeCommand(const uint8_t* in, size_t inSize, CtlCommand& c)
{
    if (in == nullptr || inSize < CTL_COMMAND_WIRE_SIZE)
        return false;
    c.boardNode = wire::get32(in, 0);
    c.commandIndex = wire::get32(in, 4);
    c.opcode = wire::get16(in, 8);
    c.size = wire::get16(in, 10);
    c.key = wire::get32(in, 12);
    c.target = wire::get32(in, 16);
    c.dataLength = wire::get32(in, 28);
    c.cdbLength = wire::get32(in, 32);
    wire::getBytes(in, 36, c.cdb, sizeof c.cdb);
    c.bus = in[48];
    c.targetId = in[49];
    c.lun = in[50];
    c.senseLength = wire::get32(in, 52);
    return true;
}

namespace {

// The command offsets of the three address fields. CommandLayout names a field by one of these
// values, and 0 means none.
constexpr uint8_t PARAM_FIELD = 20;
constexpr uint8_t DATA_FIELD = 24;
constexpr uint8_t SENSE_FIELD = 56;

}  // namespace

CtlCommandKind ctlCommandKind(const CtlCommand& c, uint8_t service)
{
    // The IOCTL test comes before any service test, so opcode 5 is an IOCTL on every service, even
    // 3 or 11.
    if (c.opcode == CTLOP_IOCTL)
        return CtlCommandKind::Ioctl;
    // Opcode 2 is a block write here but a SCSI command under service 3, so the service decides
    // every opcode other than 5.
    if (service == CTLSVC_CACHE) {
        switch (c.opcode) {
        case CTLOP_BLOCK_READ: return CtlCommandKind::BlockRead;
        case CTLOP_BLOCK_WRITE: return CtlCommandKind::BlockWrite;
        case CTLOP_ACCESS_RESET: return CtlCommandKind::AccessReset;
        case 0: case 3: return CtlCommandKind::CacheNoData;
        default: return CtlCommandKind::NotServed;
        }
    }
    if (service == CTLSVC_RAW) {
        switch (c.opcode) {
        case CTLOP_SCSI: return CtlCommandKind::Scsi;
        case 0: case 3: return CtlCommandKind::RawNoData;
        default: return CtlCommandKind::NotServed;
        }
    }
    // A service other than 3 or 9, such as 11, serves only IOCTLs.
    return CtlCommandKind::NotServed;
}

CtlResult ctlCommandLayout(const CtlCommand& c, uint8_t service, CommandLayout& out)
{
    // Resetting first means the no-data kinds and a refused kind both leave a layout of all zeros.
    out = CommandLayout{};
    switch (ctlCommandKind(c, service)) {
    case CtlCommandKind::Ioctl:
        out = CommandLayout{c.size, 0, PARAM_FIELD, 0};
        return CTL_OK;
    case CtlCommandKind::BlockRead:
    case CtlCommandKind::BlockWrite:
        // The block count is widened before it is multiplied by the 512-byte block size. For
        // example, 8 blocks give 4096 bytes, and 0xFFFFFFFF blocks keep their full size instead of
        // wrapping in 32 bits.
        out = CommandLayout{uint64_t{c.target} * 512, 0, PARAM_FIELD, 0};  // the block count
        return CTL_OK;
    case CtlCommandKind::Scsi:
        out = CommandLayout{c.dataLength, c.senseLength, DATA_FIELD, SENSE_FIELD};
        return CTL_OK;
    case CtlCommandKind::AccessReset:
    case CtlCommandKind::CacheNoData:
    case CtlCommandKind::RawNoData:
        return CTL_OK;
    case CtlCommandKind::NotServed:
        break;
    }
    return CTLERR_NOT_SERVED;
}

// Any offset other than 20, 24 or 56, including 0, yields null.
void* ctlAreaBuffer(const CtlCommand& c, uint8_t field)
{
    switch (field) {
    case PARAM_FIELD: return c.param;
    case DATA_FIELD: return c.data;
    case SENSE_FIELD: return c.sense;
    default: return nullptr;
    }
}

// Any offset other than 20, 24 or 56, including 0, leaves the command unchanged.
void ctlSetAreaBuffer(CtlCommand& c, uint8_t field, void* buffer)
{
    switch (field) {
    case PARAM_FIELD: c.param = buffer; break;
    case DATA_FIELD: c.data = buffer; break;
    case SENSE_FIELD: c.sense = buffer; break;
    default: break;
    }
}
