// Counting the events that the service's reads of new events never got,
// against the emulator's own event store: the reads of new events (request
// code 2) the service makes, and its reads by handle (code 0) that place an
// event read as the newest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "event_sequence.h"
#include "event_store.h"

namespace {

// The store, with what the service's reads by handle see of it.
struct Store {
    kzmsim::EventStore events;
    uint16_t number = 0;          // the next event's number, so that raised events differ
    kzmsim::EventBytes newest{};  // the record raised last, which copies repeat
    int byHandle = 0;             // reads by handle so far
    int arriveBefore = -1;        // the read by handle before which `arriving` events come
    int arriving = 0;
    bool arrivingCopies = false;  // the arriving events are copies of the newest
    bool failNext = false;        // the next read by handle fails

    void raise(int n)
    {
        for (int i = 0; i < n; ++i) {
            kzmsim::EventFields f;
            f.number = number++;
            newest = kzmsim::makeEvent(f);
            events.add(newest);
        }
    }
    // The last event raised again, n times, alike to the byte: a controller
    // repeating one fault within a second.
    void copy(int n)
    {
        for (int i = 0; i < n; ++i)
            events.add(newest);
    }
    // One read of the driver's store with `code`; false for no event.
    bool read(uint32_t code, uint32_t handle, EventRequest& out)
    {
        kzmsim::EventBytes bytes{};
        uint32_t next = 0;
        events.request(code, handle, bytes, next);
        out = EventRequest{};
        eventDecode(bytes.data(), out.record);
        out.handle = next;
        return out.record.source != 0;
    }
    EventReadByHandle byHandleReader()
    {
        return [this](uint32_t handle, EventRequest& r) {
            if (failNext) {
                failNext = false;
                return false;
            }
            if (byHandle++ == arriveBefore)
                arrivingCopies ? copy(arriving) : raise(arriving);
            read(kzmsim::EVENT_READ_BY_HANDLE, handle, r);
            return true;
        };
    }
};

// One step of a case: the service's read of a new event (`Read`) with what
// it should tell, or something the store meets.
struct Step {
    enum Kind { Raise, Copy, Read, Clear, OtherReader, ArriveDuringNextRead, FailNextRead } kind;
    int n = 0;                // Raise, Copy, ArriveDuringNextRead: events; Read: the missed count
    bool storeFull = false;   // Read: the full store said
    int byHandleAtMost = -1;  // Read: the reads by handle it may take (-1: any number);
                              // ArriveDuringNextRead: before which of them the events come
    bool copies = false;      // ArriveDuringNextRead: copies of the newest arrive
};

Step raised(int n) { return {Step::Raise, n}; }
Step copied(int n) { return {Step::Copy, n}; }
Step readNew(int missed = 0, int byHandleAtMost = -1, bool storeFull = false)
{
    return {Step::Read, missed, storeFull, byHandleAtMost};
}
// Another reader takes the next `n` new events.
Step otherReader(int n = 1) { return {Step::OtherReader, n}; }
// `n` copies of the newest event arrive before the `read`th read by handle
// of the next read of a new event (0: its first).
Step copiesArrive(int n, int read) { return {Step::ArriveDuringNextRead, n, false, read, true}; }

}  // namespace

TEST(EventSequence, CountsTheEventsTheReadsSkipped)
{
    const struct {
        const char* title;
        std::vector<Step> steps;
    } cases[] = {
        {"single events: one read by handle each once the reads stand known",
         {raised(1), readNew(), raised(1), readNew(0, 1), raised(1), readNew(0, 1)}},
        {"a burst tells the handles itself", {raised(3), readNew(), readNew(0, 0), readNew(0, 1)}},
        {"an overflow after single events is counted",
         {raised(1), readNew(), raised(1), readNew(0, 1), raised(1100), readNew(100, 0), readNew(0, 0)}},
        {"a clear after single events is counted", {raised(1), readNew(), raised(3), {Step::Clear}, raised(1), readNew(3)}},
        {"an event another reader took is counted at once",
         {raised(1), readNew(), raised(2), otherReader(), readNew(1)}},
        {"an event that arrives while the newest is placed is told apart",
         {raised(1), readNew(), raised(1), {Step::ArriveDuringNextRead, 1, false, 0}, readNew(0, 2), readNew(0, 1)}},
        {"events that arrive during a search are told apart",
         {raised(1), readNew(), raised(3), {Step::Clear}, raised(1), {Step::ArriveDuringNextRead, 2, false, 1}, readNew(3),
          readNew(0, 0), readNew(0, 1)}},
        {"a fresh service on an empty store meeting more than it keeps says the full store",
         {raised(1200), readNew(0, -1, true), readNew(0, 0)}},
        {"a fresh service on a store that is not full says nothing", {raised(5), readNew(), readNew(0, 0)}},
        {"a fresh service's first single event is placed by a search, the next by one read",
         {raised(5000), {Step::Clear}, raised(1), readNew(0, EVENT_SEARCH_READS + 1), raised(1), readNew(0, 1)}},
        {"a failed read leaves the reads unknown: the next overflow is said, not counted",
         {raised(1), readNew(), raised(1), {Step::FailNextRead}, readNew(), raised(1100), readNew(0, -1, true)}},
        // Events alike to the byte. Where a case ends with two events another
        // reader takes and one told apart from them, counted as 2, the counts
        // after the copies are right.
        {"a copy that arrives between the read and the reads by handle is not taken for the event",
         {raised(1), readNew(), raised(1), copiesArrive(1, 0), readNew(0, 2), readNew(0, 1), raised(2), otherReader(2),
          raised(1), readNew(2)}},
        {"copies that arrive during a search are not taken for the event",
         {raised(1), readNew(), raised(3), {Step::Clear}, raised(1), copiesArrive(2, 2), readNew(3), readNew(0, 0),
          readNew(0, 1), raised(2), otherReader(2), raised(1), readNew(2)}},
        {"a fresh service's first event is placed at the first of the copies that arrive during its search",
         {raised(1), copiesArrive(3, 1), readNew(), readNew(0, 0), readNew(0, 0), readNew(0, 1), raised(2),
          otherReader(2), raised(1), readNew(2)}},
        {"copies read one by one, and in bursts, as they come: nothing missed",
         {raised(1), readNew(), copied(1), readNew(0, 1), copied(1), copiesArrive(1, 0), readNew(0, 2), copied(2),
          readNew(0, 0), readNew(0, 0), copiesArrive(2, 0), readNew(0, 2), readNew(0, 0), readNew(0, 1), raised(2),
          otherReader(2), raised(1), readNew(2)}},
        {"a copy another reader took is counted once a later event is told apart",
         {raised(1), readNew(), copied(2), otherReader(), readNew(0), raised(1), readNew(1)}},
        {"a fresh service amid copies counts none of those read before it",
         {raised(1), copied(4), otherReader(4), readNew(), raised(2), otherReader(), readNew(1)}},
        {"more skipped events than the look reads, then copies arriving during the search",
         {raised(1), readNew(), raised(EVENT_SCAN_READS + 10), otherReader(EVENT_SCAN_READS + 9),
          copiesArrive(2, EVENT_SCAN_READS + 2), readNew(EVENT_SCAN_READS + 9), readNew(0, 0), readNew(0, 1), raised(2),
          otherReader(2), raised(1), readNew(2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Store store;
        EventSequence sequence;
        size_t index = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (s.kind) {
            case Step::Raise:
                store.raise(s.n);
                break;
            case Step::Copy:
                store.copy(s.n);
                break;
            case Step::Clear: {
                EventRequest none;
                store.read(kzmsim::EVENT_CLEAR, 0, none);
                break;
            }
            case Step::OtherReader:
                for (int i = 0; i < s.n; ++i) {
                    EventRequest taken;
                    ASSERT_TRUE(store.read(kzmsim::EVENT_READ_NEXT, 0, taken)) << "an event for the other reader";
                }
                break;
            case Step::ArriveDuringNextRead:
                store.arriveBefore = store.byHandle + s.byHandleAtMost;
                store.arriving = s.n;
                store.arrivingCopies = s.copies;
                break;
            case Step::FailNextRead:
                store.failNext = true;
                break;
            case Step::Read: {
                EventRequest got;
                ASSERT_TRUE(store.read(kzmsim::EVENT_READ_NEXT, 0, got)) << "an event to read";
                const int before = store.byHandle;
                const EventGap gap = sequence.afterRead(got.record, got.handle, store.byHandleReader());
                EXPECT_EQ(static_cast<uint32_t>(s.n), gap.missed) << "events counted as missed";
                EXPECT_EQ(s.storeFull, gap.storeFull) << "the full store said";
                if (s.byHandleAtMost >= 0) {
                    EXPECT_LE(store.byHandle - before, s.byHandleAtMost) << "reads by handle for the event";
                }
                break;
            }
            }
        }
    }
}
