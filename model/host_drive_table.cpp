// Reading a host drive table with the count check shared by every reader.
#include "host_drive_table.h"

#include "byte_order.h"
#include "ctl_commands.h"
#include "drive_records.h"
#include "model_errors.h"
#include "request_words.h"

#include <cstring>

uint32_t ReadHostDriveTable(uint16_t controller, uint32_t carrier, uint8_t* table, bool controllerWide)
{
    std::memset(table, 0, HDTABLE_SIZE);
    wire::put32(table, HDTABLE_COUNT, HDTABLE_MAX_ENTRIES);
    wire::put32(table, HDTABLE_WORD1, HDTABLE_WORD1_VALUE);
    const auto size = static_cast<uint16_t>(HDTABLE_SIZE);
    const uint32_t rc = controllerWide ? ctl_get_host_drive_table_2(controller, 0, kAllHostDrives, table, size)
                                       : ctl_get_host_drive_table(controller, 0, carrier, table, size);
    if (rc != 0)
        return rc;
    // The table was asked for with room for HDTABLE_MAX_ENTRIES entries; a
    // larger count is no table at all.
    if (wire::get32(table, HDTABLE_COUNT) > HDTABLE_MAX_ENTRIES) {
        std::memset(table, 0, HDTABLE_SIZE);
        return MODERR_PROTOCOL;
    }
    return 0;
}
