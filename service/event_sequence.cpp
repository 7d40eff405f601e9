#include "event_sequence.h"

#include <cstring>

namespace {

constexpr uint16_t NO_EVENT_SOURCE = 0;  // the source in a reply that holds no event
// Handles the reads by handle look at: well below the handle that means
// "none", so that no sum of them reaches it.
constexpr uint32_t SEARCHED_HANDLE_LIMIT = 0x80000000U;

// True when two events are alike to the byte.
bool sameRecord(const EventRecord& a, const EventRecord& b)
{
    uint8_t x[EVENT_RECORD_WIRE_SIZE], y[EVENT_RECORD_WIRE_SIZE];
    eventEncode(a, x);
    eventEncode(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

// Reads by handle, at most a given number.
class BoundedReads {
public:
    BoundedReads(const EventReadByHandle& read, int budget) : read_(read), left_(budget) {}
    // The read at `handle`; false when it failed or no read is left.
    bool at(uint32_t handle, EventRequest& r)
    {
        if (left_ == 0)
            return false;
        --left_;
        return read_(handle, r);
    }
    // True when no read is left.
    bool spent() const { return left_ == 0; }

private:
    const EventReadByHandle& read_;
    int left_;
};

struct Newest {
    uint32_t handle;
    EventRecord record;
};

// The newest event in the store and its handle, found from `lo`, a handle
// at or below the newest one's: a window of a store's length above it, grown
// until it reaches past the newest, then halved. Every reply that names a
// next handle moves `lo` up to it. Nothing when a read fails, the store
// empties or the reads run out.
std::optional<Newest> findNewest(uint32_t lo, BoundedReads& reads)
{
    std::optional<EventRecord> atLo;  // the record at lo, once known to be the newest
    std::optional<uint32_t> hi;       // a handle above the newest one's
    uint32_t window = EVENT_STORE_EVENTS;
    for (;;) {
        if (hi && *hi - lo == 1 && atLo)
            return Newest{lo, *atLo};
        uint32_t probe = lo;
        if (!hi) {
            if (window >= SEARCHED_HANDLE_LIMIT - lo) {
                hi = SEARCHED_HANDLE_LIMIT;
                continue;
            }
            probe = lo + window;
            window *= 2;
        } else if (*hi - lo > 1) {
            probe = lo + (*hi - lo) / 2;
        }
        EventRequest r;
        if (!reads.at(probe, r))
            return std::nullopt;
        if (r.record.source == NO_EVENT_SOURCE) {
            if (probe == lo)
                return std::nullopt;  // the store was emptied meanwhile
            hi = probe;
        } else if (r.handle == EVENT_HANDLE_NONE) {
            lo = probe;  // the newest; its handle is the probe's unless it is the only event
            atLo = r.record;
        } else {
            if (r.handle >= SEARCHED_HANDLE_LIMIT)
                return std::nullopt;
            lo = r.handle;
            atLo.reset();
            if (hi && *hi <= lo)
                hi.reset();  // newer events arrived meanwhile
        }
    }
}

// What a read of the handle below one the store holds finds.
enum class Below { Held, Gone, Failed };

// Reads handle h - 1, below `h`, which the store held: Held (and its
// record) while the store still holds it, Gone when it dropped out or was
// never there, Failed when the read failed or no read is left.
Below readBelow(uint32_t h, BoundedReads& reads, EventRecord& record)
{
    EventRequest r;
    if (h == 0)
        return Below::Gone;
    if (!reads.at(h - 1, r))
        return Below::Failed;
    if (r.record.source == NO_EVENT_SOURCE || r.handle != h)
        return Below::Gone;
    record = r.record;
    return Below::Held;
}

// The handle of the oldest event the store holds at or after `from`, the
// only one there at the caller's last read: found from the newest back over
// the events that arrived since. Nothing when a read fails or none is left.
std::optional<uint32_t> oldestFrom(uint32_t from, BoundedReads& reads)
{
    const std::optional<Newest> newest = findNewest(from, reads);
    if (!newest)
        return std::nullopt;
    uint32_t h = newest->handle;
    EventRecord record;
    for (Below below; h > from && (below = readBelow(h, reads, record)) != Below::Gone; --h)
        if (below == Below::Failed)
            return std::nullopt;
    return h;
}

// Copies of one event alike to the byte that stand next to each other.
struct CopyRun {
    uint32_t first;
    uint32_t last;
};

// The run of copies of `event` nearest below the newest event, not below
// `from`: from the newest back over the events that arrived after it to the
// first copy, then on over the copies before that one as far as the reads
// left go. Nothing when no copy is found: the event dropped out, or a read
// failed first.
std::optional<CopyRun> copiesBelowNewest(const EventRecord& event, uint32_t from, BoundedReads& reads)
{
    const std::optional<Newest> newest = findNewest(from, reads);
    if (!newest)
        return std::nullopt;
    uint32_t h = newest->handle;
    EventRecord record = newest->record;
    while (!sameRecord(record, event)) {
        if (h <= from || readBelow(h, reads, record) != Below::Held)
            return std::nullopt;
        --h;
    }
    CopyRun run{h, h};
    while (run.first > from && readBelow(run.first, reads, record) == Below::Held && sameRecord(record, event))
        --run.first;
    return run;
}

// True when the store holds all the events it keeps from `handle` on: an
// event that many less one above it is there. Older ones may have dropped out.
bool storeFullFrom(uint32_t handle, const EventReadByHandle& read)
{
    if (handle >= SEARCHED_HANDLE_LIMIT - EVENT_STORE_EVENTS)
        return false;
    EventRequest r;
    return read(handle + EVENT_STORE_EVENTS - 1, r) && r.record.source != NO_EVENT_SOURCE;
}

}  // namespace

std::optional<EventSequence::Placement> EventSequence::placeNewest(const EventRecord& event,
                                                                   const EventReadByHandle& read) const
{
    if (!known_) {
        // No handle to start from: the newest event, back to the event read
        // and the copies of it before that. The first copy is taken (so
        // that no event before it is later counted as missed), and how far
        // the run reaches is noted.
        BoundedReads reads(read, EVENT_SEARCH_READS);
        const std::optional<CopyRun> run = copiesBelowNewest(event, 0, reads);
        if (!run)
            return std::nullopt;
        return Placement{run->first, false, run->last - run->first};
    }
    if (expected_ >= SEARCHED_HANDLE_LIMIT)
        return std::nullopt;
    // Nothing after the expected handle: the event read has it.
    EventRequest after;
    if (!read(expected_ + 1, after))
        return std::nullopt;
    if (after.record.source == NO_EVENT_SOURCE)
        return Placement{expected_, true};
    // Something arrived after the event read, or the reads skipped events:
    // the first copy of the event from the expected handle up. A copy at the
    // expected handle itself means nothing was skipped.
    BoundedReads scan(read, EVENT_SCAN_READS);
    uint32_t from = expected_;
    bool heldAtFrom = false;  // the store held an event at `from` at the last read
    for (;;) {
        EventRequest at;
        if (!scan.at(from, at)) {
            if (!scan.spent())
                return std::nullopt;
            break;
        }
        if (at.record.source == NO_EVENT_SOURCE)
            return std::nullopt;  // the store was cleared meanwhile
        if (at.handle == EVENT_HANDLE_NONE) {
            // The newest, the only event at or after `from`: the event read
            // unless that is gone.
            if (!sameRecord(at.record, event))
                return std::nullopt;
            if (heldAtFrom)
                return Placement{from};
            BoundedReads reads(read, EVENT_SEARCH_READS);
            const std::optional<uint32_t> handle = oldestFrom(from, reads);
            if (!handle)
                return std::nullopt;
            return Placement{*handle};
        }
        const uint32_t handle = at.handle - 1;
        if (handle < from || handle >= SEARCHED_HANDLE_LIMIT)
            return std::nullopt;  // a store numbered anew
        if (sameRecord(at.record, event))
            return Placement{handle};
        from = handle + 1;
        heldAtFrom = true;
    }
    // More skipped events than the look may read, or a read failed: a
    // search for the newest event and back to the copies of the event read.
    BoundedReads reads(read, EVENT_SEARCH_READS);
    const std::optional<CopyRun> run = copiesBelowNewest(event, from, reads);
    if (!run)
        return std::nullopt;
    return Placement{run->first};
}

EventGap EventSequence::afterRead(const EventRecord& event, uint32_t nextHandle, const EventReadByHandle& readByHandle)
{
    const std::optional<Placement> place =
        nextHandle != EVENT_HANDLE_NONE ? std::optional<Placement>(Placement{nextHandle - 1, true})
                                        : placeNewest(event, readByHandle);
    if (!place) {
        known_ = false;
        return {};
    }
    EventGap gap;
    const uint32_t ahead = place->handle - expected_;
    // An event behind the expected one means a store numbered anew (the
    // driver started again): the reads stand known from it, and nothing can
    // be told of what was lost before it.
    if (known_ && ahead < SEARCHED_HANDLE_LIMIT) {
        // The events within the slack may have been read already.
        gap.missed = ahead > slack_ ? ahead - slack_ : 0;
        slack_ = place->told || ahead >= slack_ ? 0 : slack_ - ahead;
    } else {
        gap.storeFull = storeFullFrom(place->handle, readByHandle);
        slack_ = place->slack;
    }
    known_ = true;
    expected_ = place->handle + 1;
    return gap;
}
