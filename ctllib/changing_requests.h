// Which library requests change a controller or the driver, decided from the
// request itself (never from the read-only flag its sender set): a
// controller command by its kind as the driver runs it, an IOCTL by its key
// (and, for a key that both reads and writes, by its record) whatever
// service byte it carries. A read-only remote connection refuses them.
#pragma once

#include "ctl_request.h"

// True when the request (with its command for function 32) may change the
// controller or the driver.
bool ctl_request_changes(const CtlRequest& request, const CtlCommand* command);
