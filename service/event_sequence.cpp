#include "event_sequence.h"

#include <cstring>

namespace {

constexpr uint16_t NO_EVENT_SOURCE = 0;  // the source in a reply that holds no event
// Handles the reads by handle look at: well below the handle that means
// "none", so that no sum of them reaches it.
constexpr uint32_t SEARCHED_HANDLE_LIMIT = 0x80000000U;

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

std::optional<uint32_t> EventSequence::placeNewest(const EventRecord& event, const EventReadByHandle& read) const
{
    uint32_t lo = 0;
    if (known_) {
        if (expected_ >= SEARCHED_HANDLE_LIMIT)
            return std::nullopt;
        // Nothing after the expected handle: the event read has it.
        EventRequest after;
        if (!read(expected_ + 1, after))
            return std::nullopt;
        if (after.record.source == NO_EVENT_SOURCE)
            return expected_;
        const bool itself = sameRecord(after.record, event);
        if (itself && after.handle != EVENT_HANDLE_NONE)
            return after.handle - 1;
        if (!itself) {
            // Another event there: one that arrived after the event read, which
            // then has the expected handle, or one the reads skipped.
            EventRequest at;
            if (!read(expected_, at))
                return std::nullopt;
            if (at.record.source != NO_EVENT_SOURCE && at.handle != EVENT_HANDLE_NONE && sameRecord(at.record, event))
                return at.handle - 1;
        }
        lo = after.handle != EVENT_HANDLE_NONE ? after.handle : expected_ + 1;
    }
    BoundedReads reads(read, EVENT_SEARCH_READS);
    std::optional<Newest> newest = findNewest(lo, reads);
    if (!newest)
        return std::nullopt;
    // Back from the newest over the events that arrived since the event was
    // read, to the one whose record it is.
    uint32_t h = newest->handle;
    EventRecord record = newest->record;
    while (!sameRecord(record, event)) {
        EventRequest r;
        if (h == 0 || !reads.at(h - 1, r) || r.record.source == NO_EVENT_SOURCE || r.handle != h)
            return std::nullopt;
        --h;
        record = r.record;
    }
    return h;
}

EventGap EventSequence::afterRead(const EventRecord& event, uint32_t nextHandle, const EventReadByHandle& readByHandle)
{
    const std::optional<uint32_t> handle =
        nextHandle != EVENT_HANDLE_NONE ? std::optional<uint32_t>(nextHandle - 1) : placeNewest(event, readByHandle);
    if (!handle) {
        known_ = false;
        return {};
    }
    EventGap gap;
    const uint32_t ahead = *handle - expected_;
    // An event behind the expected one means a store numbered anew (the
    // driver started again): the reads stand known from it, and nothing can
    // be told of what was lost before it.
    if (known_ && ahead < SEARCHED_HANDLE_LIMIT)
        gap.missed = ahead;
    else
        gap.storeFull = storeFullFrom(*handle, readByHandle);
    known_ = true;
    expected_ = *handle + 1;
    return gap;
}
