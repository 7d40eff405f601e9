// Where the service's reads of new events stand in the driver's event store,
// so that the events those reads never got are counted. An event record
// carries no number of its own, but the driver numbers its events one after
// another, across a clear of the store, and the reply to a read names the
// handle of the event after it (-1 after the newest): an event's handle is
// that next handle less one. The handle of an event read as the newest is
// found with reads by handle (request code 0: the oldest event whose handle
// is at least h), so that the reads stand known from the first event read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ctl_driver_records.h"

// The events the driver's store keeps; older ones drop out. No request
// reports it.
constexpr uint32_t EVENT_STORE_EVENTS = 1000;
// Reads by handle that one search for the newest event may take.
constexpr int EVENT_SEARCH_READS = 32;

// One read by handle: fills `request` with the oldest event whose handle is
// at least `handle` (source 0 when there is none) and, in its handle, the
// next handle; false when the read failed.
using EventReadByHandle = std::function<bool(uint32_t handle, EventRequest& request)>;

// What the reads tell of the events before one read as new.
struct EventGap {
    uint32_t missed = 0;     // events the reads skipped, counted
    bool storeFull = false;  // no count could be told, and the store held all it keeps
};

class EventSequence {
public:
    // For `event`, just read as new, whose reply named `nextHandle`: the
    // events the reads skipped since the event read before it. An event read
    // as the newest is placed with reads by handle: one at the expected
    // handle + 1, which finds nothing when no event was skipped, else a
    // search. Where the reads did not stand known before (the first event, a
    // store numbered anew), nothing is counted, and a store that holds all it
    // keeps from this event on is said. A read that fails leaves the reads
    // standing unknown until the next event.
    EventGap afterRead(const EventRecord& event, uint32_t nextHandle, const EventReadByHandle& readByHandle);

private:
    // The handle of `event`, read as the newest; nothing when the reads cannot tell.
    std::optional<uint32_t> placeNewest(const EventRecord& event, const EventReadByHandle& read) const;

    bool known_ = false;     // the reads stand known
    uint32_t expected_ = 0;  // the handle of the event the next read should get
};
