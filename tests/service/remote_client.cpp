/*
 * Builds and exchanges packets of the remote console protocol for the service tests, without the
 * library's own client. Every packet starts with a 57-byte header whose first field is the total
 * length, so `header` sizes it and the other builders fill in fields and payload at fixed offsets.
 * `exchange` sends a packet and reads a reply of the same length through `receiveReply`;
 * `resultOf` then turns the reply into a library result or a sentinel.
 */
#include "remote_client.h"

#include <crypt.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "ranmar.h"
#include "xport.h"
#include "xport_internal.h"

std::string hashOf(const char* password)
{
    crypt_data data{};
    // A fixed salt gives the same hash every run.
    return crypt_r(password, "$6$testsalt$", &data);
}

Packet exchange(int fd, Packet p)
{
    // MSG_NOSIGNAL makes a closed peer fail the send rather than raise SIGPIPE.
    if (send(fd, p.data(), p.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(p.size()))
        return {};
    return receiveReply(fd, p.size());
}

Packet receiveReply(int fd, size_t size, int boundMs)
{
    Packet p(size);
    size_t got = 0;
    // recv may return only part of the reply, so the loop gathers pieces; the bound applies to
    // each wait, not to the whole reply.
    while (got < p.size()) {
        pollfd w{fd, POLLIN, 0};
        if (poll(&w, 1, boundMs) <= 0)
            return {};
        ssize_t n = recv(fd, p.data() + got, p.size() - got, 0);
        if (n <= 0)
            return {};
        got += static_cast<size_t>(n);
    }
    return p;
}

Packet header(uint16_t command, uint16_t id, size_t payload)
{
    // One byte more than header plus payload, as the tests' packets are built.
    Packet p(57 + payload);
    wire::put16(p.data(), 0, static_cast<uint16_t>(p.size()));
    wire::put16(p.data(), 2, 0x564A);
    wire::put16(p.data(), 4, command);
    wire::put16(p.data(), 12, id);
    p[24] = 32;
    return p;
}

Packet accessPacket(uint16_t id, uint32_t key, uint32_t target, const std::vector<uint8_t>& param,
                    uint8_t controller)
{
    Packet p = header(6, id, 64 + param.size());
    p[14] = controller;
    wire::put16(p.data(), 32, 32);  // library function 32
    p[35] = 9;                      // the cache service
    wire::put16(p.data(), 44, 64);
    wire::put16(p.data(), 56 + 8, 5);  // IOCTL
    wire::put16(p.data(), 56 + 10, static_cast<uint16_t>(param.size()));
    wire::put32(p.data(), 56 + 12, key);
    wire::put32(p.data(), 56 + 16, target);
    if (!param.empty())
        std::memcpy(p.data() + 120, param.data(), param.size());
    return p;
}

uint32_t resultOf(const Packet& reply)
{
    // Too short for a header, or a nonzero service status.
    if (reply.size() < 57 || wire::get16(reply.data(), 6) != 0)
        return 0xDEADBEEF;
    return wire::get32(reply.data(), 8);
}

Packet loginPacket(const std::string& user, std::string pw, uint8_t encoding, uint16_t seed)
{
    if (encoding == 2) {  // scramble with the published generator
        rmarin(0, seed ^ 0x5c21);
        for (char& c : pw) {
            double x;
            ranmar(&x, 1);
            c = static_cast<char>(c ^ (static_cast<int16_t>(x * 32767.0) & 0xFF));
        }
    }
    // Id 0xFFFF because the service has not yet given the connection an id.
    Packet p = header(0, 0xFFFF, user.size() + pw.size());
    wire::put16(p.data(), 14, seed);
    p[16] = static_cast<uint8_t>(user.size());
    p[17] = static_cast<uint8_t>(pw.size());
    p[18] = encoding;
    std::memcpy(p.data() + 56, user.data(), user.size());
    std::memcpy(p.data() + 56 + user.size(), pw.data(), pw.size());
    return p;
}

void openRemoteMachine(const char* address)
{
    xport_reset();
    xport_open_local(1);
    uint16_t n = 1;
    InterfaceEntry e;
    std::snprintf(e.name, sizeof e.name, "%s", address);
    xport_list_interfaces(1, &n, &e);
}
