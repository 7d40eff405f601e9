// Where the service's reads of new events stand in the driver's event store,
// so that the events those reads never got are counted. An event record
// carries no number of its own, but the driver numbers its events one after
// another, across a clear of the store, and the reply to a read names the
// handle of the event after it (-1 after the newest): an event's handle is
// that next handle less one. The handle of an event read as the newest is
// found with reads by handle (request code 0: the oldest event whose handle
// is at least h), so that the reads stand known from the first event read.
//
// Two events are alike to the byte when a controller raises one event twice
// within a second (the time is in seconds), and the reads cannot tell such
// copies apart. They take the reading in which the fewest events were
// skipped, the first copy from the expected handle on, so that no copy
// counts as missed; events skipped before that copy are counted once a
// later event is told apart. Where no count could be told before (a fresh
// start), the first copy of the run the event read belongs to is taken, and
// as many events as the run has further copies may be skipped after it
// without a count.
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
// Reads by handle that a look from the expected handle up for the event
// read may take; a search follows when they find no copy of it.
constexpr int EVENT_SCAN_READS = 32;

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
    // handle + 1, which finds nothing when no event was skipped, else a look
    // from the expected handle up for the first copy of the event. Where the
    // reads did not stand known before (the first event, a store numbered
    // anew), nothing is counted, and a store that holds all it keeps from
    // this event on is said. A read that fails leaves the reads standing
    // unknown until the next event.
    EventGap afterRead(const EventRecord& event, uint32_t nextHandle, const EventReadByHandle& readByHandle);

private:
    // Where an event read stands: its handle, as far as the reads tell.
    struct Placement {
        uint32_t handle = 0;
        bool told = false;   // the event's own handle; else the lowest one that fits it
        uint32_t slack = 0;  // placed without a count: how far above `handle` it may stand
    };
    // The place of `event`, read as the newest; nothing when the reads cannot tell.
    std::optional<Placement> placeNewest(const EventRecord& event, const EventReadByHandle& read) const;

    bool known_ = false;     // the reads stand known
    uint32_t expected_ = 0;  // the handle of the event the next read should get
    // The next read may get an event up to this many handles above the
    // expected one without any skipped: copies alike to the byte left the
    // place of an event open where no count could be told.
    uint32_t slack_ = 0;
};
