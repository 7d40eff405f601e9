#include "event_sequence.h"

namespace {

constexpr uint32_t NO_NEXT_EVENT = 0xFFFFFFFF;  // the reply to a read of the newest event

}  // namespace

uint32_t EventSequence::skippedBefore(uint32_t nextHandle)
{
    if (nextHandle == NO_NEXT_EVENT) {
        // The newest event: taken to be the expected one until a later reply says more.
        if (known_)
            ++expected_;
        return 0;
    }
    const uint32_t handle = nextHandle - 1;
    const uint32_t ahead = handle - expected_;
    // An event behind the expected one means a store numbered anew (the
    // driver started again): nothing can be told of what was lost.
    const uint32_t skipped = known_ && ahead < 0x80000000U ? ahead : 0;
    known_ = true;
    expected_ = nextHandle;
    return skipped;
}
