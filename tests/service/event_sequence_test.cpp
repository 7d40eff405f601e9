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
    uint16_t number = 0;   // the next event's number, so that no two records are alike
    int byHandle = 0;       // reads by handle so far
    int arriveBefore = -1;  // the read by handle before which `arriving` events come
    int arriving = 0;
    bool failNext = false;  // the next read by handle fails

    void raise(int n)
    {
        for (int i = 0; i < n; ++i) {
            kzmsim::EventFields f;
            f.number = number++;
            events.add(kzmsim::makeEvent(f));
        }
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
                raise(arriving);
            read(kzmsim::EVENT_READ_BY_HANDLE, handle, r);
            return true;
        };
    }
};

// One step of a case: the service's read of a new event (`Read`) with what
// it should tell, or something the store meets.
struct Step {
    enum Kind { Raise, Read, Clear, OtherReader, ArriveDuringNextRead, FailNextRead } kind;
    int n = 0;                // Raise, ArriveDuringNextRead: events; Read: the missed count
    bool storeFull = false;   // Read: the full store said
    int byHandleAtMost = -1;  // Read: the reads by handle it may take (-1: any number);
                              // ArriveDuringNextRead: before which of them the events come
};

Step raised(int n) { return {Step::Raise, n}; }
Step readNew(int missed = 0, int byHandleAtMost = -1, bool storeFull = false)
{
    return {Step::Read, missed, storeFull, byHandleAtMost};
}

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
         {raised(1), readNew(), raised(2), {Step::OtherReader}, readNew(1)}},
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
            case Step::Clear: {
                EventRequest none;
                store.read(kzmsim::EVENT_CLEAR, 0, none);
                break;
            }
            case Step::OtherReader: {
                EventRequest taken;
                ASSERT_TRUE(store.read(kzmsim::EVENT_READ_NEXT, 0, taken));
                break;
            }
            case Step::ArriveDuringNextRead:
                store.arriveBefore = store.byHandle + s.byHandleAtMost;
                store.arriving = s.n;
                break;
            case Step::FailNextRead:
                store.failNext = true;
                break;
            case Step::Read: {
                EventRequest got;
                ASSERT_TRUE(store.read(kzmsim::EVENT_READ_NEXT, 0, got)) << "an event to read";
                const int before = store.byHandle;
                const EventGap gap = sequence.afterRead(got.record, got.handle, store.byHandleReader());
                EXPECT_EQ(static_cast<uint32_t>(s.n), gap.missed);
                EXPECT_EQ(s.storeFull, gap.storeFull);
                if (s.byHandleAtMost >= 0) {
                    EXPECT_LE(store.byHandle - before, s.byHandleAtMost);
                }
                break;
            }
            }
        }
    }
}
