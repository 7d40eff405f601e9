/*
 * Keeps the simulated statistics counters and answers the statistics requests. countBlockTransfer
 * records each host transfer in the cache counters and, for host drives a table holds, in the host
 * drive, its carrying logical drive and the member disks that take its blocks. The statistics
 * block and combined requests also grow every counter by the configured rates and move the clock
 * on by one block; the per-drive and disk requests report the counters and the current clock
 * without moving it. heldHostDrives derives the host drives from the host tables and is used by
 * the growth, the counting and the reports alike.
 */
#include "statistics_commands.h"

#include "drive_config.h"

#include <byte_order.h>

#include <algorithm>
#include <map>

namespace kzmsim {

namespace {

// Each statistics or combined block read moves the clock on by this much.
constexpr uint32_t CLOCK_STEP = 1000000;      // microseconds per statistics block
constexpr uint32_t COUNTED_BLOCK = 512;       // the counters count 512-byte blocks
constexpr uint32_t BUFFER_SECTORS = 128;      // cache buffer size in sectors
constexpr uint32_t STRIPE_BLOCKS = 128;       // stripe size of a RAID-0 drive

// Statistics block (0x3E) and the head of the combined block (0x30).
constexpr size_t STAT_BLOCK_SIZE = 184;
// Per-drive requests (0x3D, 0x3F): header {0, capacity, entries, time}, 20-byte entries.
constexpr size_t DRIVE_HEAD = 16;
// Each 20-byte entry is a 16-bit drive number, two zero bytes and four transfer counters.
constexpr size_t DRIVE_ENTRY = 20;
// Disk request (0x2000004B): header {channel, 0, capacity, entries, time}, 32-byte entries.
constexpr size_t DISK_HEAD = 20;
constexpr size_t DISK_ENTRY = 32;
// Combined block (0x30).
constexpr size_t OLD_HOST_AT = 184;
// Combined layout: 35 host drive entries of 20 bytes from 184, 35 logical drive entries from 884,
// then one 256-byte block per channel from 1584, holding 8 targets of 32 bytes.
constexpr size_t OLD_LOGICAL_AT = 884;
constexpr size_t OLD_DRIVES = 35;
constexpr size_t OLD_DEVICES_AT = 1584;
constexpr size_t OLD_CHANNEL = 256;
constexpr size_t OLD_TARGETS = 8;
// Host drive table entry: u32 at 16 the host drive's first sector on its carrier.
constexpr size_t HOST_ENTRY_START_AT = 16;

// Families 36 and 37 let the clock wrap before 2^32.
bool wrapsEarly(const ControllerFirmware& fw)
{
    const uint8_t cls = fw.identity.typeClass;
    const unsigned high = fw.identity.subtype >> 8;
    return cls == 0xFD || (cls == 0xFE && (high == 0x61 || high == 0x62));
}

// Moves the clock on by one statistics block and returns it.
uint32_t advanceClock(ControllerFirmware& fw)
{
    // The sum is kept in 64 bits so the early wrap can be applied before truncating.
    uint64_t next = static_cast<uint64_t>(fw.stats.clock) + CLOCK_STEP;
    const uint32_t w = fw.identity.board.tickDivider;
    if (wrapsEarly(fw) && w != 0) {
        // Example: divider 1000 gives (4294967295 / 1000) * 8 = 34359736, so a next value of
        // 34500000 wraps to 140264. Other families wrap at 2^32 through the cast.
        const uint64_t limit = static_cast<uint64_t>(0xFFFFFFFFu / w) * 8;
        if (limit != 0 && next >= limit)
            next %= limit;
    }
    fw.stats.clock = static_cast<uint32_t>(next);
    return fw.stats.clock;
}

// A rate at `percent` per cent (whole numbers, rounded down).
uint32_t scaled(uint32_t rate, uint32_t percent)
{
    // The product is taken in 64 bits and capped; rate 250 at 40 per cent gives 100.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{rate} * percent / 100, UINT32_MAX));
}

void addRates(TransferCounters& t, const TransferCounters& r, uint32_t percent)
{
    t.readOps += scaled(r.readOps, percent);
    t.writeOps += scaled(r.writeOps, percent);
    t.blocksRead += scaled(r.blocksRead, percent);
    t.blocksWritten += scaled(r.blocksWritten, percent);
}

void addCacheRates(CacheCounters& c, const CacheCounters& r, uint32_t percent)
{
    c.readRequests += scaled(r.readRequests, percent);
    c.writeRequests += scaled(r.writeRequests, percent);
    c.readHits += scaled(r.readHits, percent);
    c.writeHits += scaled(r.writeHits, percent);
    // Cache writes grow with the write request rate, as countBlockTransfer counts every write
    // request as a cache write.
    c.cacheWrites += scaled(r.writeRequests, percent);
}

// One statistics block's growth by the rates (the scenario's load, or what
// `statrate` and `cacherate` set), at the percentage of the load's cycle
// that this block's turn takes.
void growByRates(ControllerFirmware& fw)
{
    StatisticsState& st = fw.stats;
    const StatisticsRates& r = st.rates;
    // The cycle is indexed by the block count, so successive blocks walk it: a cycle of {100, 50}
    // gives 100, 50, 100 and so on. An empty cycle means the full rate.
    const uint32_t percent = r.cycle.empty() ? 100 : r.cycle[st.blocks % r.cycle.size()];
    ++st.blocks;
    for (const Channel& ch : fw.channels)
        for (const Device& d : ch.devices)
            if (d.info[48] == 0)
                addRates(st.disks[ch.address | d.entry].transfers, r.drive, percent);
    for (const auto& [number, d] : fw.logicalDrives)
        addRates(st.logicalDrives[number], r.drive, percent);
    for (const auto& [number, place] : heldHostDrives(fw))
        addRates(st.hostDrives[number], r.drive, percent);
    addCacheRates(st.cache, r.cache, percent);
    // The parity cache grows by the same rates as the data cache.
    addCacheRates(st.parityCache, r.cache, percent);
    st.extraUsed += scaled(r.usedBuffers, percent);
    st.extraDirty += scaled(r.dirtyBuffers, percent);
}

void addTransfer(TransferCounters& t, uint32_t blocks, bool write)
{
    if (write) {
        ++t.writeOps;
        t.blocksWritten += blocks;
    } else {
        ++t.readOps;
        t.blocksRead += blocks;
    }
}

// Index of the member of drive d that holds block b of the drive.
size_t memberOf(const ControllerFirmware& fw, const LogicalDrive& d, uint64_t b)
{
    // A drive with no or one member puts every block on member 0.
    const size_t n = d.members.size();
    if (n <= 1)
        return 0;
    if (d.type == 16)
        return static_cast<size_t>((b / STRIPE_BLOCKS) % n);
    if (d.type == 32) {
        // Type 32 lays members end to end by the capacity word at 40 of their info; a missing
        // device counts as zero blocks and blocks past the end go to the last member.
        uint64_t end = 0;
        for (size_t k = 0; k < n; ++k) {
            const Device* dev = fw.deviceAt(d.members[k]);
            end += dev ? wire::get32(dev->info.data(), 40) : 0;
            if (b < end)
                return k;
        }
        return n - 1;
    }
    return 0;
}

// Writes four transfer counters at p + off.
void putTransfers(uint8_t* p, size_t off, const TransferCounters& t)
{
    wire::put32(p, off, t.readOps);
    wire::put32(p, off + 4, t.writeOps);
    wire::put32(p, off + 8, t.blocksRead);
    wire::put32(p, off + 12, t.blocksWritten);
}

// Writes a disk's 28 data bytes at p + off: block size, transfers, retries, reassigns.
void putDiskData(uint8_t* p, size_t off, const DiskCounters& d)
{
    wire::put32(p, off, COUNTED_BLOCK);
    putTransfers(p, off + 4, d.transfers);
    wire::put32(p, off + 20, d.retries);
    wire::put32(p, off + 24, d.reassigns);
}

template <class Map>
typename Map::mapped_type countersOf(const Map& m, uint32_t key)
{
    // A missing key yields zero counters without inserting an entry.
    const auto it = m.find(key);
    return it == m.end() ? typename Map::mapped_type{} : it->second;
}

// Cache counters from block offset 4 on; `counted` selects the layout that
// carries the request counters (0x3E) over the older one (0x30).
void putCache(const ControllerFirmware& fw, uint8_t* p, bool counted)
{
    const CacheCounters& cc = fw.stats.cache;
    // Each buffer holds 128 sectors of 512 bytes, so 64 MiB of cache gives 1024 buffers.
    const uint32_t maxBuffers = fw.identity.board.cacheBytes / (BUFFER_SECTORS * 512);
    const uint32_t cachedBlocks = static_cast<uint32_t>(std::min<size_t>(fw.blocks.size(), UINT32_MAX));
    // Cached blocks rounded up to whole buffers: 300 blocks hold 3 buffers.
    const uint64_t held = (cachedBlocks + uint64_t{BUFFER_SECTORS} - 1) / BUFFER_SECTORS;
    const auto used = static_cast<uint32_t>(std::min<uint64_t>(maxBuffers, held + fw.stats.extraUsed));
    const uint32_t on = wire::get32(fw.cacheParams.data(), 4);
    const uint32_t delayed = wire::get32(fw.cacheParams.data(), 8);
    // Held buffers count as dirty only while word 8 of the cache parameters is nonzero; the dirty
    // count reported never exceeds the used count.
    const uint64_t dirty = (delayed ? held : 0) + fw.stats.extraDirty;
    // Word 4 tells the reader which layout follows: 1 for the counted one, 0 for the older.
    wire::put32(p, 4, counted ? 1 : 0);
    wire::put32(p, 8, on);
    wire::put32(p, 12, delayed);
    wire::put32(p, 20, BUFFER_SECTORS);
    wire::put32(p, 24, maxBuffers);
    wire::put32(p, 36, used);
    wire::put32(p, 40, static_cast<uint32_t>(std::min<uint64_t>(used, dirty)));
    if (counted) {
        wire::put32(p, 44, cc.readRequests);
        wire::put32(p, 48, cc.writeRequests);
        wire::put32(p, 52, cc.readHits);
        wire::put32(p, 56, cc.writeHits);
        wire::put32(p, 80, cc.cacheWrites);
        // The parity cache: switched and sized as the data cache; only the rates move it.
        const CacheCounters& pc = fw.stats.parityCache;
        wire::put32(p, 96, on);
        wire::put32(p, 100, delayed);
        wire::put32(p, 108, BUFFER_SECTORS);
        wire::put32(p, 112, maxBuffers);
        wire::put32(p, 124, used);
        wire::put32(p, 128, static_cast<uint32_t>(std::min<uint64_t>(used, dirty)));
        wire::put32(p, 132, pc.readRequests);
        wire::put32(p, 136, pc.writeRequests);
        wire::put32(p, 140, pc.readHits);
        wire::put32(p, 144, pc.writeHits);
        wire::put32(p, 168, pc.cacheWrites);
    } else {
        wire::put32(p, 44, cc.readHits);
        wire::put32(p, 48, cc.writeHits);
        wire::put32(p, 60, cc.cacheWrites);
    }
}

// Answers a per-drive request with the given drives' counters.
uint32_t answerDrives(const ControllerFirmware& fw, IoctlCall& c,
                      const std::vector<std::pair<uint32_t, TransferCounters>>& drives)
{
    std::vector<uint8_t>& q = c.param;
    // The request is a 16-byte header followed by whole 20-byte entries.
    if (q.size() < DRIVE_HEAD || (q.size() - DRIVE_HEAD) % DRIVE_ENTRY != 0)
        return FW_STATUS_BAD_RECORD;
    const size_t capacity = (q.size() - DRIVE_HEAD) / DRIVE_ENTRY;
    // Word 0 must be zero and word 4 the number of entries the buffer holds; a 56-byte buffer
    // holds 2, so word 4 must be 2.
    if (wire::get32(q.data(), 0) != 0 || wire::get32(q.data(), 4) != capacity)
        return FW_STATUS_BAD_RECORD;
    // Zeroing from byte 8 keeps the two header words the caller preset.
    std::fill(q.begin() + 8, q.end(), 0);
    const size_t n = std::min(capacity, drives.size());
    // The scenario may preset the entry count reported; only the entries that fit are written.
    wire::put32(q.data(), 8, fw.identity.reportedStatisticsEntries.value_or(static_cast<uint32_t>(n)));
    wire::put32(q.data(), 12, fw.stats.clock);
    for (size_t k = 0; k < n; ++k) {
        const size_t off = DRIVE_HEAD + k * DRIVE_ENTRY;
        wire::put16(q.data(), off, static_cast<uint16_t>(drives[k].first));
        putTransfers(q.data(), off + 4, drives[k].second);
    }
    return FW_STATUS_OK;
}

}  // namespace

std::map<uint32_t, HostDrivePlace> heldHostDrives(const ControllerFirmware& fw)
{
    std::map<uint32_t, HostDrivePlace> held;
    // try_emplace keeps the first table entry seen for a host drive number, so a number listed in
    // several tables takes the place given by the first table iterated.
    for (const auto& [carrier, table] : fw.hostTables)
        for (const auto& e : table.entries)
            held.try_emplace(e[HOST_ENTRY_NUMBER], HostDrivePlace{carrier, wire::get32(e.data(), HOST_ENTRY_START_AT)});
    return held;
}

void countBlockTransfer(ControllerFirmware& fw, uint16_t hostDrive, uint64_t first, size_t count, bool write,
                        bool hit)
{
    // The cache counters count every request, even for a host drive no table holds.
    CacheCounters& cc = fw.stats.cache;
    if (write) {
        ++cc.writeRequests;
        ++cc.cacheWrites;
        cc.writeHits += hit ? 1 : 0;
    } else {
        ++cc.readRequests;
        cc.readHits += hit ? 1 : 0;
    }
    // Only a host drive that a table holds has counters, and so do its
    // carrying drive and the members that take the blocks (block b of the
    // host drive is sector start + b of the carrier).
    const auto held = heldHostDrives(fw);
    const auto place = held.find(hostDrive);
    if (place == held.end())
        return;
    const auto carrier = fw.logicalDrives.find(place->second.carrier);
    if (carrier == fw.logicalDrives.end())
        return;
    const LogicalDrive* d = &carrier->second;
    const auto blocks = static_cast<uint32_t>(count);
    addTransfer(fw.stats.hostDrives[hostDrive], blocks, write);
    addTransfer(fw.stats.logicalDrives[d->number], blocks, write);
    std::map<size_t, uint32_t> perMember;
    // Blocks are looked up one by one and grouped, so each member gets one operation carrying its
    // block count. Example: a two-member stripe with start 0, first 120 and count 16 gives 8
    // blocks to member 0 and 8 to member 1.
    for (size_t i = 0; i < count; ++i)
        ++perMember[memberOf(fw, *d, place->second.start + first + i)];
    for (const auto& [member, n] : perMember) {
        // A member whose device is gone is skipped.
        if (member < d->members.size() && fw.deviceAt(d->members[member]))
            addTransfer(fw.stats.disks[d->members[member]].transfers, n, write);
    }
}

uint32_t statisticsBlockCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // The block must be exactly 184 bytes. The rates grow before the clock moves and the values
    // are written, so each read includes its own block's growth.
    if (c.param.size() != STAT_BLOCK_SIZE)
        return FW_STATUS_BAD_RECORD;
    std::fill(c.param.begin(), c.param.end(), 0);
    growByRates(fw);
    wire::put32(c.param.data(), 0, advanceClock(fw));
    putCache(fw, c.param.data(), true);
    return FW_STATUS_OK;
}

uint32_t logicalStatisticsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    std::vector<std::pair<uint32_t, TransferCounters>> drives;
    // Every logical drive gets an entry, with zero counters if nothing was counted for it.
    for (const auto& [number, d] : fw.logicalDrives)
        drives.emplace_back(number, countersOf(fw.stats.logicalDrives, number));
    return answerDrives(fw, c, drives);
}

uint32_t hostStatisticsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    std::vector<std::pair<uint32_t, TransferCounters>> drives;
    for (const auto& [number, place] : heldHostDrives(fw))
        drives.emplace_back(number, countersOf(fw.stats.hostDrives, number));
    return answerDrives(fw, c, drives);
}

uint32_t diskStatisticsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    // The call's target is the channel address.
    const Channel* ch = fw.channelAt(c.target);
    std::vector<uint8_t>& q = c.param;
    if (!ch)
        return FW_STATUS_INVALID_TARGET;
    // The request is a 20-byte header followed by whole 32-byte entries; word 0 must be the
    // channel number and word 4 zero.
    if (q.size() < DISK_HEAD || (q.size() - DISK_HEAD) % DISK_ENTRY != 0 || wire::get32(q.data(), 0) != ch->number ||
        wire::get32(q.data(), 4) != 0)
        return FW_STATUS_BAD_RECORD;
    // Entries are capped by both the buffer's room and the caller's word 8.
    const size_t capacity = std::min<size_t>((q.size() - DISK_HEAD) / DISK_ENTRY, wire::get32(q.data(), 8));
    // Zeroing from byte 12 keeps the caller's words 0, 4 and 8.
    std::fill(q.begin() + 12, q.end(), 0);
    size_t n = 0;
    for (const Device& d : ch->devices) {
        // Excluded devices are skipped, and once the capacity is reached the remaining devices are
        // skipped too.
        if (d.info[48] != 0 || n == capacity)
            continue;
        const size_t off = DISK_HEAD + n * DISK_ENTRY;
        // The device entry goes out as its high byte then its low byte.
        q[off] = static_cast<uint8_t>(d.entry >> 8);
        q[off + 1] = static_cast<uint8_t>(d.entry & 0xFF);
        putDiskData(q.data(), off + 4, countersOf(fw.stats.disks, ch->address | d.entry));
        ++n;
    }
    wire::put32(q.data(), 12, fw.identity.reportedStatisticsEntries.value_or(static_cast<uint32_t>(n)));
    wire::put32(q.data(), 16, fw.stats.clock);
    return FW_STATUS_OK;
}

uint32_t combinedStatisticsCmd(ControllerFirmware& fw, IoctlCall& c)
{
    std::vector<uint8_t>& q = c.param;
    // The buffer must hold the 1584-byte head and tables plus whole 256-byte channel blocks.
    if (q.size() < OLD_DEVICES_AT || (q.size() - OLD_DEVICES_AT) % OLD_CHANNEL != 0)
        return FW_STATUS_BAD_RECORD;
    std::fill(q.begin(), q.end(), 0);
    uint8_t* p = q.data();
    growByRates(fw);
    wire::put32(p, 0, advanceClock(fw));
    putCache(fw, p, false);
    for (const auto& [number, d] : fw.logicalDrives) {
        // Drives numbered 35 or more have no slot in the table and are left out.
        if (number >= OLD_DRIVES)
            continue;
        const size_t logical = OLD_LOGICAL_AT + number * DRIVE_ENTRY;
        // Byte 0 of an entry marks it as present.
        p[logical] = 1;
        putTransfers(p, logical + 4, countersOf(fw.stats.logicalDrives, number));
    }
    for (const auto& [number, place] : heldHostDrives(fw)) {
        if (number >= OLD_DRIVES)
            continue;
        const size_t host = OLD_HOST_AT + number * DRIVE_ENTRY;
        p[host] = 1;
        putTransfers(p, host + 4, countersOf(fw.stats.hostDrives, number));
    }
    const size_t channels = std::min((q.size() - OLD_DEVICES_AT) / OLD_CHANNEL, fw.channels.size());
    for (size_t ch = 0; ch < channels; ++ch) {
        for (const Device& d : fw.channels[ch].devices) {
            const unsigned target = d.entry >> 8;
            // Only entries with a zero low byte and a high byte below 8 have a slot. Example:
            // entry 0x0300 on channel 1 lands at 1584 + 256 + 96 = 1936.
            if (d.info[48] != 0 || (d.entry & 0xFF) != 0 || target >= OLD_TARGETS)
                continue;
            const size_t off = OLD_DEVICES_AT + ch * OLD_CHANNEL + target * DISK_ENTRY;
            p[off] = 1;
            p[off + 1] = static_cast<uint8_t>(target);
            putDiskData(p, off + 4, countersOf(fw.stats.disks, fw.channels[ch].address | d.entry));
        }
    }
    return FW_STATUS_OK;
}

}  // namespace kzmsim
