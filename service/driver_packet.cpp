#include "driver_packet.h"

#include <cstring>

#include "byte_order.h"
#include "config_file.h"
#include "ctl_driver_records.h"
#include "ctl_errors.h"
#include "ctl_request.h"
#include "remote_packet.h"
#include "request_access.h"
#include "session_holds.h"

namespace {

// Reads the command block written with fields of w bytes (w = 8): the
// fields of its kind, as the driver tells it.
void rebuildWide(const uint8_t* b, unsigned w, uint8_t service, CtlCommand& c)
{
    c = CtlCommand{};
    c.opcode = wire::get16(b, 2 * w);
    if (!ctlRawFields(ctlCommandKind(c, service))) {
        c.size = wire::get16(b, 2 * w + 2);
        c.key = wire::get32(b, 2 * w + 4);
        c.target = wire::get32(b, 3 * w + 4);
    } else {
        c.key = wire::get32(b, 2 * w + 4);
        c.target = wire::get32(b, 3 * w + 4);
        c.dataLength = wire::get32(b, 6 * w + 4);
        c.cdbLength = wire::get32(b, 7 * w + 4);
        wire::getBytes(b, 8 * w + 4, c.cdb, sizeof c.cdb);
        c.bus = b[8 * w + 16];
        c.targetId = b[8 * w + 17];
        c.lun = b[8 * w + 18];
        c.senseLength = wire::get32(b, 8 * w + 20);
    }
}

// Bytes of the command block that decoding reads for a field width.
uint64_t commandBlockNeed(uint8_t width)
{
    return width == PKT_WIDTH_32 ? CTL_COMMAND_WIRE_SIZE : 8 * (width / 8) + 24;
}

// Smallest buffer the local module answers into, per library function.
uint64_t answerSize(uint16_t function)
{
    switch (function) {
    case CTLFN_OS_VERSION: return OS_VERSION_WIRE_SIZE;
    case CTLFN_SYSTEM_INFO: return SYSINFO_HEAD_SIZE;
    case CTLFN_CONTROLLER_TYPE: return CTL_TYPE_WIRE_SIZE;
    case CTLFN_EVENT: return EVENT_RECORD_WIRE_SIZE;
    default: return 0;
    }
}

// Checks and points the carried command at the packet's areas; false when
// anything lies outside the received bytes.
bool prepareCommand(uint8_t* pk, uint32_t length, uint8_t width, const CtlRequest& r,
                    CtlCommand& cmd)
{
    const uint64_t L = r.length;
    if (L < commandBlockNeed(width) || PKT_PAYLOAD + L > length)
        return false;
    uint8_t* block = pk + PKT_PAYLOAD;
    if (width == PKT_WIDTH_32)
        ctlDecodeCommand(block, CTL_COMMAND_WIRE_SIZE, cmd);
    else
        rebuildWide(block, width / 8, r.service, cmd);
    // A command the rule does not know goes on without areas: the local
    // module refuses it.
    CommandLayout areas;
    if (ctlCommandLayout(cmd, r.service, areas) != CTL_OK)
        areas = CommandLayout{};
    const uint64_t dataAt = PKT_PAYLOAD + L;
    if (dataAt + areas.dataSize + areas.senseSize > length)
        return false;
    cmd.param = nullptr;
    cmd.data = nullptr;
    cmd.sense = nullptr;
    ctlSetAreaBuffer(cmd, areas.dataField, areas.dataSize ? pk + dataAt : nullptr);
    ctlSetAreaBuffer(cmd, areas.senseField, areas.senseSize ? pk + dataAt + areas.dataSize : nullptr);
    return true;
}

}  // namespace

uint16_t serve_driver_request(unsigned char access, uint8_t* pk, uint32_t length, DrvFiles* files,
                              SessionHolds& holds)
{
    wire::put32(pk, PKT_RESULT, CTLERR_BAD_ARGUMENT);
    const uint8_t width = pk[PKT_WIDTH];
    const uint8_t controller = pk[PKT_CONTROLLER];
    if ((width != PKT_WIDTH_32 && width != PKT_WIDTH_64) || controller >= REMOTE_CONTROLLER_LIMIT ||
        length < PKT_PAYLOAD)
        return STATUS_OK;

    CtlRequest r;
    ctlDecodeRequest(pk + PKT_REQUEST, CTL_REQUEST_WIRE_SIZE, r);
    const uint64_t L = r.length;
    CtlCommand carried;
    const CtlCommand* command = nullptr;
    if (r.function == CTLFN_COMMAND) {
        if (!prepareCommand(pk, length, width, r, carried))
            return STATUS_OK;
        command = &carried;
        r.buffer = &carried;
        r.length = CTL_COMMAND_WIRE_SIZE;
    } else {
        if (PKT_PAYLOAD + L > length || L < answerSize(r.function))
            return STATUS_OK;
        r.buffer = L != 0 ? pk + PKT_PAYLOAD : nullptr;
    }

    // A read-only connection refuses what the client marks as changing (flag
    // 0) and what the service itself finds changing, whatever the flag says.
    if (access != ACCESS_FULL && read_only_refuses(pk[PKT_READONLY], r, command)) {
        wire::put32(pk, PKT_RESULT, 0);
        return STATUS_ACCESS_DENIED;
    }

    const CtlResult rc = holds.forward(controller, r, files);
    wire::put32(pk, PKT_RESULT, rc);
    // The request goes back with the module's info word; its length and
    // buffer field as they came.
    wire::put32(pk, PKT_REQUEST + 4, r.info);
    return STATUS_OK;
}
