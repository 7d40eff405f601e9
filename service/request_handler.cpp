/*
 * Answers one remote console packet in place, writing status and results back into the same
 * buffer. handle_request checks the length and magic, sends logins to login, and lets other
 * commands through only for a connection that has logged in and whose packet carries the id that
 * login handed out. login fills the record's user name and access, which knownConnection and the
 * later access checks read. Each command past those checks runs with a DrvWaitDeadline of
 * REMOTE_REQUEST_DEADLINE_MS from now.
 */
#include "request_handler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "config_file.h"
#include "driver_access.h"
#include "driver_packet.h"
#include "login_check.h"
#include "ranmar.h"
#include "service_log.h"

namespace {

// The connection has logged in and the packet carries its id.
bool knownConnection(const ConnectionRecord& rec, const uint8_t* pk)
{
    // Logged in means a stored user name; the id compared is the descriptor cut to 16 bits, which
    // login sent back in the seed field.
    return rec.userName[0] != '\0' && rec.sock.fd >= 0 &&
           wire::get16(pk, PKT_ID) == static_cast<uint16_t>(rec.sock.fd);
}

std::string peerAddress(const ConnectionRecord& rec)
{
    char address[65] = "";
    sock_peer_address(rec.sock, address, sizeof address);
    return address;
}

// The login texts; false when they do not fit the received bytes.
bool loginTexts(const uint8_t* pk, uint32_t length, std::string& user, std::string& password)
{
    // Both lengths are single bytes, so the sum cannot overflow: user 5 and password 8 need
    // PKT_PAYLOAD + 13 received bytes.
    const uint32_t userLen = pk[PKT_USER_LENGTH];
    const uint32_t pwLen = pk[PKT_PASSWORD_LENGTH];
    if (PKT_PAYLOAD + userLen + pwLen > length)
        return false;
    user.assign(reinterpret_cast<const char*>(pk + PKT_PAYLOAD), userLen);
    password.assign(reinterpret_cast<const char*>(pk + PKT_PAYLOAD + userLen), pwLen);
    return true;
}

// Over-long names and passwords and names with a NUL are refused.
bool saneTexts(const std::string& user, const std::string& password)
{
    // The user name is checked for NUL here because c_str() would cut it short; the password is
    // checked after decoding in plainPassword, since scrambled bytes may decode to NUL.
    return user.size() <= LOGIN_USER_MAX && password.size() <= LOGIN_PASSWORD_MAX &&
           user.find('\0') == std::string::npos;
}

// Turns the password into plain text by its encoding; false when it cannot be.
bool plainPassword(uint8_t* pk, std::string& password)
{
    switch (pk[PKT_ENCODING]) {
    case PW_PLAIN:
        break;
    case PW_SCRAMBLED: {
        const uint16_t sent = wire::get16(pk, PKT_SEED);
        // The seed field is rewritten as sent ^ SCRAMBLE_SEED_KEY before decoding and stays so
        // when decoding fails; a successful login overwrites it with the descriptor.
        wire::put16(pk, PKT_SEED, static_cast<uint16_t>(sent ^ SCRAMBLE_SEED_KEY));
        if (!unscramble_password(sent, reinterpret_cast<uint8_t*>(password.data()), password.size()))
            return false;  // seed beyond the generator's range
        break;
    }
    default:
        return false;
    }
    return password.find('\0') == std::string::npos;
}

int login(ConnectionRecord& rec, uint8_t* pk, uint32_t length)
{
    std::string user, password;
    bool fits = loginTexts(pk, length, user, password);
    unsigned char access = ACCESS_FULL;
    bool accepted = fits && saneTexts(user, password) && plainPassword(pk, password) &&
                    check_login(user.c_str(), password.c_str(), &access) == 1;
    // The decoded password is wiped from the string before either return, accepted or not.
    std::fill(password.begin(), password.end(), '\0');
    if (!accepted) {
        wire::put16(pk, PKT_STATUS, STATUS_ACCESS_DENIED);
        // When the lengths did not fit, no user text was read and an empty name is logged.
        log_warning(1, "Login denied for user %s from %s.", log_safe(fits ? user.c_str() : "").c_str(),
                    peerAddress(rec).c_str());
        return REQUEST_LOGIN_REFUSED;
    }
    // The reply carries the access level in the id field and the descriptor in the seed field;
    // knownConnection expects that descriptor in the id field of later packets.
    wire::put16(pk, PKT_ID, access);
    wire::put16(pk, PKT_SEED, static_cast<uint16_t>(rec.sock.fd));
    std::snprintf(rec.userName, sizeof rec.userName, "%s", user.c_str());
    rec.access = access;
    log_info(1, "User %s logged in from %s.", log_safe(rec.userName).c_str(), peerAddress(rec).c_str());
    return REQUEST_GO_ON;
}

void serverId(uint8_t* pk)
{
    // The version numbers reuse the controller and read-only fields; the name is zero-padded to 8
    // bytes, so "dulm" is followed by four zero bytes.
    pk[PKT_CONTROLLER] = SERVER_VERSION_MAJOR;
    pk[PKT_READONLY] = SERVER_VERSION_MINOR;
    char name[8] = {};
    std::memcpy(name, SERVER_ID_NAME, std::strlen(SERVER_ID_NAME));
    wire::putBytes(pk, PKT_USER_LENGTH, name, sizeof name);
}

void controllerCount(uint8_t* pk)
{
    int count = 0;
    CtlResult rc = driver_controller_count(&count);
    wire::put32(pk, PKT_RESULT, rc);
    // The result code is always written; the count only on success, cut to 8 bits.
    if (rc == CTL_OK)
        pk[PKT_CONTROLLER] = static_cast<uint8_t>(count);
}

}  // namespace

uint32_t packet_total_length(const uint8_t* packet) { return wire::get16(packet, PKT_LENGTH); }

int handle_request(ConnectionRecord& rec, uint8_t* pk, uint32_t length, DrvFiles* files)
{
    // A packet shorter than the header gets no status written; the caller just goes on.
    if (pk == nullptr || length < REMOTE_HEADER_SIZE)
        return REQUEST_GO_ON;  // nothing to answer into
    if (wire::get16(pk, PKT_MAGIC) != REMOTE_MAGIC) {
        wire::put16(pk, PKT_STATUS, STATUS_BAD_MAGIC);
        return REQUEST_GO_ON;
    }
    wire::put16(pk, PKT_STATUS, STATUS_OK);
    const uint16_t command = wire::get16(pk, PKT_COMMAND);
    if (command == CMD_LOGIN)
        return login(rec, pk, length);

    const bool known = knownConnection(rec, pk);
    switch (command) {
    case CMD_LOGOUT:
        // Logout is honoured even for an unknown connection; only the status tells the client it
        // was not recognised.
        if (!known)
            wire::put16(pk, PKT_STATUS, STATUS_BAD_CONNECTION);
        rec.logout = true;
        return REQUEST_LOGOUT;
    case CMD_CONTROLLER_COUNT:
    case CMD_SERVER_ID:
    case CMD_DRIVER_REQUEST:
    case CMD_WRITE_ACCESS:
        break;
    // Unknown commands are answered before the login check, so even a connection that has not
    // logged in gets STATUS_UNKNOWN_COMMAND.
    default:
        wire::put16(pk, PKT_STATUS, STATUS_UNKNOWN_COMMAND);
        return REQUEST_GO_ON;
    }
    if (!known) {
        wire::put16(pk, PKT_STATUS, STATUS_BAD_CONNECTION);
        return REQUEST_GO_ON;
    }
    // Built only after every check has passed, so logins and refused packets never get a deadline;
    // it lives until the function returns.
    const DrvWaitDeadline deadline(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(REMOTE_REQUEST_DEADLINE_MS));
    switch (command) {
    case CMD_CONTROLLER_COUNT:
        controllerCount(pk);
        break;
    case CMD_SERVER_ID:
        serverId(pk);
        break;
    case CMD_DRIVER_REQUEST:
        wire::put16(pk, PKT_STATUS, serve_driver_request(rec.access, pk, length, files, rec.holds));
        break;
    case CMD_WRITE_ACCESS:
        // Write access is answered by status alone: denied unless the login gave full access, and
        // nothing else changes.
        if (rec.access != ACCESS_FULL)
            wire::put16(pk, PKT_STATUS, STATUS_ACCESS_DENIED);
        break;
    }
    return REQUEST_GO_ON;
}
