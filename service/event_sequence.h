// Where the service's reads of new events stand in the driver's event store,
// so that the events those reads never got are counted. An event record
// carries no number of its own, but the reply to a read names the handle of
// the event after it in the store (-1 after the newest), and the driver
// numbers its events one after another, across a clear of the store: an
// event's handle is that next handle less one, and the newest event's is
// known from an earlier reply.
#pragma once

#include <cstdint>

class EventSequence {
public:
    // For an event just read whose reply named `nextHandle`: how many events
    // the reads skipped since the last one read, as far as the replies tell
    // (0 until a reply has named a following event). A count that cannot be
    // told now is told with a later event's.
    uint32_t skippedBefore(uint32_t nextHandle);

private:
    bool known_ = false;     // a reply has told where the reads stand
    uint32_t expected_ = 0;  // the handle of the event the next read should get
};
