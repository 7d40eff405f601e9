// CHostDrive: construction with its place on the carrying drive, and Refresh.
#include "host_drive.h"

#include "byte_order.h"
#include "controller.h"
#include "ctl_commands.h"
#include "host_drive_table.h"
#include "model_alloc.h"
#include "model_errors.h"
#include "request_words.h"

#include <cstring>

namespace {

// The number of worker slots handed to the CDriveObject base.
constexpr int kHostWorkerSlots = 1;

}  // namespace

CHostDrive::CHostDrive(uint16_t controllerNo, const HostDriveEntry& e, const DriveGeometry& g, const ClusterInfo& ci,
                       int carrier, CController* owner)
    : CDriveObject(kHostWorkerSlots), hostDriveNumber(e.number), carrierWord(carrier), entry(e), cylinders(g.cylinders),
      heads(g.heads), sectors(g.sectors), cluster(ci), controller(owner), controllerNumber(controllerNo)
{
    // The carrier's host drive table is read into a scratch buffer only to find this drive's
    // position; when allocation or the read fails, the error word is set and position is not
    // assigned.
    auto* table = static_cast<uint8_t*>(ModelAlloc(HDTABLE_SIZE));
    if (table == nullptr) {
        error = MODERR_NO_MEMORY;
    } else {
        error = ReadHostDriveTable(controllerNumber, entry.carrier, table, false);
        if (error == 0) {
            const uint32_t count = wire::get32(table, HDTABLE_COUNT);
            hostDriveCount = static_cast<int>(count);
            // Read entry k's start sector and its sector count from the table.
            auto start = [table](uint32_t k) { return wire::get32(table, HDTABLE_HEAD + HDENTRY_SIZE * k + HDENTRY_START); };
            auto size = [table](uint32_t k) { return wire::get32(table, HDTABLE_HEAD + HDENTRY_SIZE * k + HDENTRY_SECTORS); };
            uint32_t lowest = 0;
            // The entry with the lowest start is taken as the first drive on the carrier, and that
            // start is also used as the gap that separates consecutive drives.
            for (uint32_t k = 1; k < count; ++k)
                if (start(k) < start(lowest))
                    lowest = k;
            // Walk along the gap rule from the first drive to this one.
            int steps = 0;
            if (count > 0) {
                const uint64_t gap = start(lowest);
                uint32_t at = lowest;
                // Each step moves to the entry that begins exactly at start + size + gap; for
                // example, with gap 64 and a first drive at 64 with 1000 sectors, the next is
                // expected at 1128. If no entry matches, `at` stays put and the loop ends after
                // hostDriveCount steps.
                while (start(at) != entry.start && steps < hostDriveCount) {
                    const uint64_t next = static_cast<uint64_t>(start(at)) + size(at) + gap;
                    for (uint32_t k = 0; k < count; ++k) {
                        if (start(k) == next) {
                            at = k;
                            break;
                        }
                    }
                    ++steps;
                }
            }
            // This is 0 for the first drive, and it equals the count when the chain never reaches
            // this drive's start.
            position = steps;
        }
        ModelFree(table);
    }
    refreshInterval = 0;
    Refresh();
}

int CHostDrive::Refresh()
{
    // Old records are dropped first, so a skipped or failed read leaves no stale partitions
    // behind.
    ClearPartitions();
    // A cluster drive that another controller owns cannot be read here.
    if (cluster.type == kClusterDrive && cluster.owner != 0 &&
        (controller == nullptr || cluster.owner != controller->SerialNumber()))
        return 0;
    return ReadPartitionTable();
}
