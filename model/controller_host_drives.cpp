// The host drives of a configuration read: each carrying drive's table, the
// controller-wide table for host drives no local drive carries, their order
// by number and their links to the carrying drives.
#include "controller.h"

#include "byte_order.h"
#include "ctl_commands.h"
#include "drive_lists.h"
#include "firmware_levels.h"
#include "host_drive_table.h"
#include "model_errors.h"
#include "request_words.h"

#include <cstring>

namespace {
constexpr uint32_t kForeignOwner = 0xFFFFFFFF;
constexpr size_t kClusterRecordSize = 8;
constexpr uint32_t kAccessBit = 0x2;
constexpr uint32_t kSharedBit = 0x1;

// Entry k of a table as the model holds it.
HostDriveEntry EntryAt(const uint8_t* table, int k)
{
    // Entry k starts after the table head plus k fixed-size entries, and nothing here checks k, so
    // callers keep it below the clamped count.
    const uint8_t* p = table + HDTABLE_HEAD + HDENTRY_SIZE * static_cast<size_t>(k);
    HostDriveEntry e;
    std::memcpy(e.name, p + HDENTRY_NAME, HDENTRY_NAME_CHARS);
    // The name is copied at its full width and then terminated, so the model's name buffer holds
    // one character more than the table field.
    e.name[HDENTRY_NAME_CHARS] = '\0';
    e.sectors = wire::get32(p, HDENTRY_SECTORS);
    e.number = p[HDENTRY_NUMBER];
    e.carrier = p[HDENTRY_CARRIER];
    e.attributes = p[HDENTRY_ATTRIBUTES];
    e.start = wire::get32(p, HDENTRY_START);
    return e;
}

}  // namespace

// Returns true once a read succeeds. On failure the table is zeroed, so its count reads 0 and
// AppendHostDrives adds nothing from it; the callers here ignore the return value.
bool CController::ReadHostTable(int carrier, uint8_t* table, bool controllerWide)
{
    const auto c = static_cast<uint16_t>(index);
    // A failed read is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint32_t rc = ReadHostDriveTable(c, static_cast<uint32_t>(carrier), table, controllerWide);
        if (rc == 0)
            return true;
        if (ConnectionLost(rc))
            break;  // a second try would fail the same way
    }
    // A zero count is how a failed read reaches AppendHostDrives: the whole table is cleared and
    // not just the count word.
    std::memset(table, 0, HDTABLE_SIZE);
    return false;
}

// Fills the table for one carrying drive, either read from the controller or built here, then
// appends its entries to hostDrives. The old list only supplies samples to keep.
void CController::ReadCarrierHostDrives(int carrier, int kind, const CLogDrive& drive, uint8_t* table,
                                        const CArray<CHostDrive>& old, int& result)
{
    if (FirmwareLevel() < kLevelHostTables) {
        // Older firmware keeps no tables: one host drive over the whole carrying drive.
        std::memset(table, 0, HDTABLE_SIZE);
        wire::put32(table, HDTABLE_COUNT, 1);
        uint8_t* e = table + HDTABLE_HEAD;
        const uint8_t* name = drive.info + LDINFO_NAME;
        uint32_t size = wire::get32(drive.info, LDINFO_CAPACITY);
        // For kind 16, only the last listed array drive is consulted, and its name and capacity
        // replace the logical drive's only when its number equals the carrier.
        if (kind == 16 && arrayDrives.count > 0 && arrayDrives[arrayDrives.count - 1].arrayNumber == carrier) {
            name = arrayDrives[arrayDrives.count - 1].info + ARREC_NAME;
            size = arrayDrives[arrayDrives.count - 1].Capacity();
        } else if (kind == 1) {
            name = drive.info + LDINFO_MIRROR_NAME;
        }
        std::memcpy(e + HDENTRY_NAME, name, HDENTRY_NAME_CHARS);
        wire::put32(e, HDENTRY_SECTORS, size);
        // The built host drive takes the carrier's number as its own. Start and attributes stay
        // zero from the memset above.
        e[HDENTRY_NUMBER] = static_cast<uint8_t>(carrier);
        e[HDENTRY_CARRIER] = static_cast<uint8_t>(carrier);
    } else {
        ReadHostTable(carrier, table, false);
    }
    AppendHostDrives(table, carrier, kind, false, old, result);
}

// Reads the controller-wide table under carrier -1. Entries whose numbers are already known are
// skipped, so this must run after the carrying drives' tables have been appended.
void CController::ReadForeignHostDrives(uint8_t* table, const CArray<CHostDrive>& old, int& result)
{
    ReadHostTable(-1, table, true);
    AppendHostDrives(table, -1, 0, true, old, result);
}

// Turns each table entry into a CHostDrive appended to hostDrives. Geometry and cluster data come
// from the table head, or for the cluster data from a per-carrier query, so they are the same for
// every entry of one table.
void CController::AppendHostDrives(const uint8_t* table, int carrier, int kind, bool foreign,
                                   const CArray<CHostDrive>& old, int& result)
{
    const auto c = static_cast<uint16_t>(index);
    // The controller's count is trusted only as far as the table reaches.
    uint32_t count = wire::get32(table, HDTABLE_COUNT);
    // A count above HDTABLE_MAX_ENTRIES is cut down to it, so EntryAt never reads past the table.
    if (count > HDTABLE_MAX_ENTRIES)
        count = HDTABLE_MAX_ENTRIES;
    for (int k = 0; k < static_cast<int>(count); ++k) {
        const HostDriveEntry e = EntryAt(table, k);
        if (foreign && FindHostDrive(e.number) >= 0)
            continue;
        DriveGeometry g;
        const uint8_t sectors = table[HDTABLE_SECTORS];
        const uint8_t heads = table[HDTABLE_HEADS];
        // A header without heads or sectors never divides.
        if (sectors != 0 && heads != 0) {
            g.sectors = sectors;
            g.heads = heads;
            // Worked example: 1,048,576 sectors with 32 sectors and 64 heads gives 1,048,576 / 32
            // / 64 = 512 cylinders, with any remainder dropped.
            g.cylinders = e.sectors / sectors / heads;
        } else {
            // ComputeGeometry derives all three values from the entry's size when the head gives
            // none.
            ComputeGeometry(e.sectors, &g);
        }
        ClusterInfo cluster;
        if (foreign) {
            cluster.type = kClusterDrive;
            // Entries from the controller-wide table all get the fixed foreign owner and the drive
            // cluster type, whatever the head holds.
            cluster.owner = kForeignOwner;
        } else {
            cluster.type = table[HDTABLE_CLUSTER];
            cluster.owner = wire::get32(table, HDTABLE_OWNER);
            if (FirmwareLevel() >= kLevelCluster) {
                uint8_t rec[kClusterRecordSize] = {};
                // The query is made by carrier, not by entry number. If it fails, hasAccess,
                // shared and value keep whatever ClusterInfo's constructor gave them.
                if (ctl_get_host_drive_param_06(c, static_cast<uint32_t>(carrier), rec) == 0) {
                    const uint32_t word = wire::get32(rec, 0);
                    cluster.hasAccess = (word & kAccessBit) != 0 ? 1 : 0;
                    cluster.shared = (word & kSharedBit) != 0 ? 1 : 0;
                    cluster.value = static_cast<int32_t>(wire::get32(rec, 4));
                }
            }
        }
        CHostDrive h(c, e, g, cluster, kind, this);
        // The sample history of the old host drive with the same number is carried over, so a
        // re-read keeps it. A number not in the old list starts with the samples CHostDrive was
        // built with.
        for (int i = 0; i < old.count; ++i) {
            if (old[i].hostDriveNumber == e.number) {
                for (int n = 0; n < DRIVE_SAMPLES; ++n)
                    h.samples[n] = old[i].samples[n];
                break;
            }
        }
        // When growing fails, the error is recorded, result becomes -1 and the loop still tries
        // the remaining entries.
        if (!hostDrives.SetSize(hostDrives.count + 1)) {
            error = MODERR_NO_MEMORY;
            result = -1;
            continue;
        }
        hostDrives[hostDrives.count - 1] = h;
    }
}

// Bubble sort by host drive number, compared as unsigned 16-bit values, so a number of -1 counts
// as 65535 and sorts last. Equal numbers keep their order.
void CController::SortHostDrives()
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int k = 0; k + 1 < hostDrives.count; ++k) {
            if (static_cast<uint16_t>(hostDrives[k].hostDriveNumber) >
                static_cast<uint16_t>(hostDrives[k + 1].hostDriveNumber)) {
                CHostDrive t = hostDrives[k];
                hostDrives[k] = hostDrives[k + 1];
                hostDrives[k + 1] = t;
                swapped = true;
            }
        }
    }
}

// Links the host drive at position at to the array, mirror and logical drive whose numbers equal
// its carrier; one carrier number can match in all three lists. The links store positions in
// hostDrives, so they hold only while that list is not reordered.
void CController::LinkHostDrive(int at)
{
    CHostDrive& h = hostDrives[at];
    const int carrier = h.entry.carrier;
    for (int a = 0; a < arrayDrives.count; ++a) {
        if (arrayDrives[a].arrayNumber == carrier) {
            // A failed append records the error and the search goes on to the mirror and logical
            // drive lists.
            if (AppendIndex(arrayDrives[a].hostDrives, at) < 0)
                error = MODERR_NO_MEMORY;
            break;
        }
    }
    for (int m = 0; m < mirrorDrives.count; ++m) {
        if (mirrorDrives[m].mirrorNumber == carrier) {
            if (AppendIndex(mirrorDrives[m].hostDrives, at) < 0)
                error = MODERR_NO_MEMORY;
            break;
        }
    }
    for (int i = 0; i < logDrives.count; ++i) {
        if (logDrives[i].driveNumber == carrier) {
            h.carrierIndex = i;
            if (AppendIndex(logDrives[i].hostDrives, at) < 0)
                error = MODERR_NO_MEMORY;
            break;
        }
    }
}
