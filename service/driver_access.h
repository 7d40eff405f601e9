// The service's way to the local controllers: every driver request of the
// connection threads and the event thread goes through here, so that the
// requests for one controller never overlap (each write is followed by its
// own reply). A thread's deadline (DrvWaitDeadline) bounds its wait for a
// controller's turn as well as for the controller's file and a busy driver,
// and the requests of other threads it carries out while it holds the
// controller: past it, a request fails with CTLERR_ERRNO + EBUSY and
// nothing is sent.
#pragma once

#include <cstdint>
#include <functional>

#include "ctl_driver_records.h"
#include "driver_io.h"
#include "ctl_request.h"
#include "ctl_errors.h"

class CtlAccessOwner;

// Carries one request to local controller `controller`, holding that
// controller. With `files`, a controller command's write file is opened
// before the controller is taken, and its read file is left open in `files`
// after it is released: the caller closes it (drvCloseFiles) once it has
// passed the answer on. An access request goes out for `owner`, the
// session's; without one the request is refused with CTLERR_BAD_ARGUMENT and
// nothing is sent: an owner serves one thread at a time.
CtlResult driver_request(uint16_t controller, CtlRequest* request, DrvFiles* files, CtlAccessOwner* owner);
// Runs `call`, which sends one request for local controller `controller`
// through the library's builders, holding that controller; its result.
CtlResult driver_call(uint16_t controller, const std::function<CtlResult()>& call);
// The local controller count (asked through the first controller's file).
CtlResult driver_controller_count(int* count);
// Reads one event through the library's event request, holding the first
// controller, whose file carries every event request. It never holds the
// controller while another program holds the file: it tries the file once
// in its turn and waits for the next try with the controller free, for as
// long as an exchange waits for a lock (or until the service stops).
CtlResult driver_read_event(EventRequest* request);
