/*
 * Refuses read-only requests by client flag or library classification.
 */
#include "request_access.h"

#include "changing_requests.h"

bool read_only_refuses(uint8_t clientFlag, const CtlRequest& request, const CtlCommand* command)
{
    return clientFlag == 0 || ctl_request_changes(request, command);
}
