#include "events.h"

#include <poll.h>

#include <algorithm>

#include "byte_order.h"
#include "driver_access.h"
#include "event_sequence.h"
#include "external_command.h"
#include "net_socket.h"
#include "service_log.h"
#include "service_settings.h"
#include "snmp_trap.h"
#include "xlate.h"

namespace {

// Written by the event thread for each asynchronous event; read by traps and commands.
char eventText[EVENT_TEXT_BUFFER_SIZE] = "";

// Set while event reads fail: the failure is logged once, the recovery too.
bool readsFailing = false;

// Where the event thread's reads stand in the driver's store.
EventSequence readEvents;

constexpr uint16_t SOURCE_NONE = 0, SOURCE_ASYNC = 1, SOURCE_DRIVER = 2, SOURCE_SYNC = 4;

// One read by handle of the driver's event store (EventReadByHandle).
bool read_event_by_handle(uint32_t handle, EventRequest& request)
{
    request = EventRequest{};
    request.code = EVENT_NEXT_AFTER;
    request.handle = handle;
    return driver_read_event(&request) == CTL_OK;
}

// Logs what the reads skipped before an event read as new.
void log_gap(const EventGap& gap)
{
    // The causes are only possible ones: a remote console's reads of new
    // events take events from the same store by design.
    if (gap.missed != 0)
        log_warning(1,
                    "%u controller event(s) missed: the driver's event store may have overflowed or been cleared, "
                    "or another program may have read them.",
                    gap.missed);
    if (gap.storeFull)
        log_warning(1, "The driver's event store was full: older controller events may have been missed.");
}

// An asynchronous event: its text, its record, its trap and its command.
void handle_event(const EventRecord& event)
{
    evt_format_text(&event, event_text_sink);
    log_info(3, "Received event # %d", static_cast<int>(wire::get16(event.data, 4)));
    if (g_settings.trapFlag)
        send_event_traps(event, eventText);
    if (commands_enabled())
        run_external_command(event);
}

}  // namespace

void sleep_ms(int ms) { poll(nullptr, 0, ms); }

bool events_wanted() { return g_settings.trapFlag || g_settings.executeLine[0] != '\0'; }

int trap_init()
{
    char host[AGENT_ADDRESS_MAX + 1] = "";
    NetSocket local;
    if (sock_host_name(host, sizeof host) != 0 || sock_resolve_host(host, local) != 0 ||
        sock_peer_address(local, g_settings.agentAddress, sizeof g_settings.agentAddress) != 0) {
        log_error(1, "Could not resolve local IP address of '%s'. No SNMP trap generation possible.",
                  log_safe(host).c_str());
        return 1;
    }
    return 0;
}

int trap_exit() { return 0; }

int events_init()
{
    int rc = exec_init();
    if (rc != 0)
        return rc;
    rc = trap_init();
    if (rc != 0)
        exec_exit();
    return rc;
}

int events_exit()
{
    exec_exit();
    trap_exit();
    return 0;
}

int event_text_sink(int count, const char* format, const uint32_t* args, const char* text)
{
    evt_print(eventText, sizeof eventText, count, format, args, text);
    return 0;
}

const char* event_text() { return eventText; }

int poll_event()
{
    EventRequest request;
    request.code = EVENT_NEXT_NEW;
    if (driver_read_event(&request) != CTL_OK) {
        // A read that the stop ended is no failure of the event source.
        if (g_settings.shutdown.load() != 0)
            return -1;
        if (!readsFailing)
            log_error(1, "Error: cannot access RAID controller events.");
        readsFailing = true;
        return -1;
    }
    if (readsFailing)
        log_info(1, "RAID controller events can be read again.");
    readsFailing = false;
    if (request.record.source == SOURCE_ASYNC)
        handle_event(request.record);
    // The events the reads skipped are gone for the service: it says so,
    // after the event's trap and command are on their way (the reads that
    // count them may wait for the controller's file).
    if (request.record.source != SOURCE_NONE)
        log_gap(readEvents.afterRead(request.record, request.handle, read_event_by_handle));
    switch (request.record.source) {
    case SOURCE_ASYNC:
    case SOURCE_DRIVER:
    case SOURCE_SYNC:
        return 0;  // the next event is read at once; only asynchronous ones are handled
    case SOURCE_NONE:
    default:
        return 1;
    }
}

void* event_thread(void*)
{
    while (!g_settings.shutdown.load()) {
        const int last = poll_event();
        if (last == 0)
            continue;
        // A failed read is tried again after the interval; without an
        // interval, once a second.
        const int seconds = last < 0 ? std::max(g_settings.pollInterval, 1) : g_settings.pollInterval;
        for (int s = 0; s < seconds && !g_settings.shutdown.load(); ++s)
            sleep_ms(1000);
    }
    return nullptr;
}
