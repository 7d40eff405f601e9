// Counting the events that the service's reads of new events never got,
// from the next handles the replies name (-1 after the newest event).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "event_sequence.h"

namespace {

constexpr uint32_t NEWEST = 0xFFFFFFFF;

struct Read {
    uint32_t nextHandle;
    uint32_t skipped;  // what the read should report
};

}  // namespace

TEST(EventSequence, CountsWhatTheRepliesTell)
{
    const struct {
        const char* title;
        std::vector<Read> reads;
    } cases[] = {
        {"reads in a row skip nothing", {{5, 0}, {6, 0}, {7, 0}, {NEWEST, 0}}},
        {"nothing is known before a reply names a following event",
         {{NEWEST, 0}, {NEWEST, 0}, {12, 0}, {13, 0}}},
        {"a gap between two events", {{3, 0}, {4, 0}, {10, 5}, {11, 0}}},
        {"the newest event is taken as the expected one; its gap shows with the next",
         {{3, 0}, {NEWEST, 0}, {NEWEST, 0}, {12, 6}}},
        {"a store numbered anew tells nothing and starts over", {{100, 0}, {5, 0}, {6, 0}, {9, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EventSequence sequence;
        for (size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(c.reads[i].skipped, sequence.skippedBefore(c.reads[i].nextHandle)) << "read " << i;
    }
}
