#include "held_signals.h"

#include "messages.h"

#include <cstdio>

HeldSignals::~HeldSignals()
{
    const int held = hold_.Pending();
    if (held == 0)
        return;
    Emit("WARNING: %s was held until the %s had ended; ending now.\n", CSignalHold::Name(held), what_);
    std::fflush(nullptr);  // what was written before reaches its reader
    CSignalHold::EndBySignal(held);
}
