// Reading a host drive table: the request with its header, and the check of
// the count the controller answers.
#pragma once

#include <cstdint>

// Reads the host drive table of carrying drive `carrier` (controllerWide:
// the table of every host drive, key 0x10010006's target) into `table`
// (HDTABLE_SIZE bytes). 0, the library's code, or MODERR_PROTOCOL when the
// answered count passes what the table holds (the table is then zeroed).
uint32_t ReadHostDriveTable(uint16_t controller, uint32_t carrier, uint8_t* table, bool controllerWide);
