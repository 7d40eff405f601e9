// Which requests a read-only connection refuses: decided by the library's
// classification of the request itself, never from the flag the client
// sends alone.
#pragma once

#include <cstdint>

#include "ctl_request.h"

// True when a read-only connection refuses the request: the client marks it
// as changing (flag 0), or the library finds it changing whatever the flag.
bool read_only_refuses(uint8_t clientFlag, const CtlRequest& request, const CtlCommand* command);
