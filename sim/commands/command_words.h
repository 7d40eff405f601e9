// Words the command handlers of the emulated firmware share: the targets that
// name the controller or every host drive, the progress request of arrays
// and mirrors, and the words that tell a read from a write in the records
// of the keys that do both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kzmsim {

constexpr uint32_t CONTROLLER_TARGET = 0xFFFF;
constexpr uint32_t ALL_HOST_DRIVES = 0xFFFFFFFF;  // host drive -1

constexpr uint8_t CODE_QUERY = 3;                 // progress request: code byte of a query
constexpr size_t STATE_PERCENT = 2;               // progress reply: percent byte

constexpr uint32_t FLAG_READ = 0xFFFFFFFF;        // pool access flag record (0x63, 0x1000000A) that reads
constexpr size_t PARAM_WRITE = 8;                 // controller parameter record (0x6E): byte that is 1 on a write
constexpr uint8_t PARAM_WRITES = 1;               // that byte of a write

}  // namespace kzmsim
