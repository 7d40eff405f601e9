/*
 * Builds one SNMPv1 trap for a controller event and sends it by UDP to each target in g_targets.
 * send_event_traps fills the TrapMessage once through build_event_trap and passes it to
 * snmp_send_trap for each target. snmp_send_trap encodes the message into a buffer of its own and
 * hands the bytes to snmp_send_datagram, which opens, uses and closes a socket for each send. A
 * failed target is logged, and the remaining ones are still tried.
 */
#include "snmp_trap.h"

#include <ctime>
#include <cstdio>

#include <ctl_driver_records.h>
#include <byte_order.h>

#include "config_file.h"
#include "events.h"
#include "net_socket.h"
#include "service_log.h"
#include "service_settings.h"

namespace {

// Size of the buffer each trap is encoded into; b.used then gives the number of bytes sent.
constexpr uint32_t TRAP_BUFFER_SIZE = 1024;
// Pause between two targets; there is none before the first.
constexpr int TRAP_TARGET_GAP_MS = 50;

constexpr const char* VAR_CONTROLLER = "1.3.6.1.4.1.32473.2.121.1.1.10.1";
constexpr const char* VAR_EVENT = "1.3.6.1.4.1.32473.2.121.1.1.10.2";
constexpr const char* VAR_TIME = "1.3.6.1.4.1.32473.2.121.1.1.10.3";
constexpr const char* VAR_TEXT = "1.3.6.1.4.1.32473.2.121.1.1.10.4";

// Copies a text into a message field; false when it does not fit.
template <size_t N>
bool set_text(char (&field)[N], const char* text)
{
    const int n = std::snprintf(field, N, "%s", text);
    // snprintf returns the length it wanted, so a result of N or more means the text was cut: a
    // 16-byte field takes at most 15 characters.
    return n >= 0 && static_cast<size_t>(n) < N;
}

}  // namespace

int build_event_trap(const EventRecord& e, const char* text, uint32_t now, TrapMessage& msg)
{
    // Reset first, so a failed build leaves no fields from an earlier message.
    msg = TrapMessage{};
    // The controller comes from the u16 at byte 0 of the event data, the event number from the u16
    // at byte 4.
    const int32_t controller = wire::get16(e.data, 0);
    const int32_t number = wire::get16(e.data, 4);
    if (!set_text(msg.community, g_settings.trapCommunity) || !set_text(msg.enterprise, TRAP_ENTERPRISE) ||
        !set_text(msg.agentAddress, g_settings.agentAddress))
        return -1;
    // Severity 0 gives 102, 1 gives 101 and 2 gives 100; any higher severity gives 101.
    msg.specificTrap = e.severity <= 2 ? 102 - static_cast<int32_t>(e.severity) : 101;
    msg.timeStamp = now;
    msg.varBindCount = 4;
    if (varbind_integer(VAR_CONTROLLER, controller, msg.varBinds[0]) != 0 ||
        varbind_integer(VAR_EVENT, number, msg.varBinds[1]) != 0 ||
        varbind_integer(VAR_TIME, static_cast<int32_t>(now), msg.varBinds[2]) != 0 ||
        varbind_string(VAR_TEXT, text ? text : "", msg.varBinds[3]) != 0)
        return -1;
    return 0;
}

int snmp_send_datagram(const char* address, int port, const uint8_t* bytes, size_t length)
{
    NetSocket s;
    if (sock_set_address(s, address, port) != 0 || sock_create_udp(s) != 0)
        return -1;
    const int rc = sock_send_to(s, s.addr, bytes, length, nullptr);
    sock_close(s);
    return rc == 0 ? 0 : -1;
}

int snmp_send_trap(const char* address, int port, const TrapMessage& msg)
{
    ByteBuffer b;
    if (buf_create(b, TRAP_BUFFER_SIZE) != 0)
        return -1;
    int rc = snmp_encode_trap(msg, b);
    if (rc == 0)
        rc = snmp_send_datagram(address, port, b.data, b.used);
    buf_free(b);
    return rc;
}

int send_event_traps(const EventRecord& e, const char* text)
{
    // The time is read once: the time stamp and the third variable carry the same value.
    TrapMessage msg;
    if (build_event_trap(e, text, static_cast<uint32_t>(std::time(nullptr)), msg) != 0) {
        log_error(1, "Internal SNMP trap generation error");
        return -1;
    }
    for (const TrapTarget* t = g_targets; t; t = t->next) {
        if (t != g_targets)
            sleep_ms(TRAP_TARGET_GAP_MS);
        const int rc = snmp_send_trap(t->address, SNMP_TRAP_PORT, msg);
        if (rc != 0)
            log_error(1, "Error: sending SNMP trap to %s failed: %d", log_safe(t->address).c_str(), rc);
        else
            log_info(2, "SNMP trap successfully sent to %s", log_safe(t->address).c_str());
    }
    return 0;
}
