// Encoding of driver request records.
#include "driver_record.h"

#include "byte_order.h"

// Clears `out` first, so a refusal leaves no areas behind. The sum is checked against
// CTL_MAX_TRANSFER before the narrowing casts below, so neither cast can cut a size down. A buffer
// is required only for an area whose size is not zero.
CtlResult drvCommandAreas(const CtlCommand& c, uint8_t service, CommandAreas& out)
{
    out = CommandAreas{};
    CommandLayout layout;
    const CtlResult rc = ctlCommandLayout(c, service, layout);
    if (rc != CTL_OK)
        return rc;
    if (layout.dataSize + layout.senseSize > CTL_MAX_TRANSFER)
        return CTLERR_BAD_ARGUMENT;
    out.data = ctlAreaBuffer(c, layout.dataField);
    out.sense = ctlAreaBuffer(c, layout.senseField);
    if ((layout.dataSize != 0 && out.data == nullptr) || (layout.senseSize != 0 && out.sense == nullptr))
        return CTLERR_BAD_ARGUMENT;
    out.dataSize = static_cast<uint32_t>(layout.dataSize);
    out.senseSize = static_cast<uint32_t>(layout.senseSize);
    return CTL_OK;
}

void drvPutHeader(uint8_t* record, uint16_t code, uint16_t controller, uint16_t service)
{
    // Magic goes in bytes 0 to 3, then code, controller, service and time-out as 16-bit words at
    // 4, 6, 8 and 10, ending where DRV_CODE_AREA begins at 12.
    wire::put32(record, 0, DRVREQ_MAGIC);
    wire::put16(record, 4, code);
    wire::put16(record, 6, controller);
    wire::put16(record, 8, service);
    wire::put16(record, 10, DRV_TIMEOUT);
}

void drvPutCommand(uint8_t* record, const CtlCommand& c, uint8_t service)
{
    // Record offset 12 + k holds the command's offset k.
    wire::put32(record, DRV_CODE_AREA + 0, c.boardNode);
    wire::put16(record, DRV_CODE_AREA + 8, c.opcode);
    // Bytes that neither branch writes keep the record's zeroes (command offsets 4 to 7 always),
    // so the record must already be zeroed when this runs.
    if (!ctlRawFields(ctlCommandKind(c, service))) {
        wire::put16(record, DRV_CODE_AREA + 10, c.size);
        wire::put32(record, DRV_CODE_AREA + 12, c.key);
        wire::put32(record, DRV_CODE_AREA + 16, c.target);
    } else {
        wire::put32(record, DRV_CODE_AREA + 12, c.key);  // direction
        wire::put32(record, DRV_CODE_AREA + 16, c.target);
        wire::put32(record, DRV_CODE_AREA + 28, c.dataLength);
        wire::put32(record, DRV_CODE_AREA + 32, c.cdbLength);
        wire::putBytes(record, DRV_CODE_AREA + 36, c.cdb, sizeof c.cdb);
        record[DRV_CODE_AREA + 48] = c.bus;
        record[DRV_CODE_AREA + 49] = c.targetId;
        record[DRV_CODE_AREA + 50] = c.lun;
        wire::put32(record, DRV_CODE_AREA + 52, c.senseLength);
    }
}
