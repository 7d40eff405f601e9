// Transfer statistics of the emulated firmware: the counting of block
// transfers and the statistics requests (keys 0x30, 0x3D, 0x3E, 0x3F,
// 0x2000004B); control/statistics_control.h sets their clock, rates and
// error counters. Layouts: docs/firmware-layout.md (Statistics).
#pragma once

#include "controller_firmware.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kzmsim {

// Counts one block transfer of `count` 512-byte blocks from `first` on host
// drive `hostDrive`; `hit` when the cache held the data already.
void countBlockTransfer(ControllerFirmware& fw, uint16_t hostDrive, uint64_t first, size_t count, bool write,
                        bool hit);
// Where a host drive that a table holds lies: its carrying drive and its
// first sector there.
struct HostDrivePlace {
    uint32_t carrier = 0;
    uint64_t start = 0;
};
// The host drives the tables hold, by their own numbers (a number held
// twice stays with its first table, as the block requests find it).
std::map<uint32_t, HostDrivePlace> heldHostDrives(const ControllerFirmware& fw);

uint32_t combinedStatisticsCmd(ControllerFirmware& fw, IoctlCall& c);  // 0x30
uint32_t logicalStatisticsCmd(ControllerFirmware& fw, IoctlCall& c);   // 0x3D
uint32_t statisticsBlockCmd(ControllerFirmware& fw, IoctlCall& c);     // 0x3E
uint32_t hostStatisticsCmd(ControllerFirmware& fw, IoctlCall& c);      // 0x3F
uint32_t diskStatisticsCmd(ControllerFirmware& fw, IoctlCall& c);      // 0x2000004B

}  // namespace kzmsim
