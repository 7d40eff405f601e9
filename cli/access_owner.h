// Configuration access that another program owns.
#pragma once

#include "ctl_errors.h"

#include <cstdint>

// True for the code of an access request that was not sent because another
// live program owns the controller's configuration access: no take-over
// (giving everything back and trying again, -f) may act on it.
inline bool AccessOwnedElsewhere(uint32_t code)
{
    return code == CTLERR_ACCESS_OWNED;
}
