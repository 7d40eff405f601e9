// A client of the remote console protocol written from the packet layout
// alone, for the tests that attack the real service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Packet = std::vector<uint8_t>;

// The SHA-512 crypt hash of the password, for test shadow files.
std::string hashOf(const char* password);
// Sends the packet and reads a reply of the same length; empty when the
// service closed or did not answer within five seconds.
Packet exchange(int fd, Packet p);
// Reads a reply of `size` bytes; empty when the service closed or did not
// answer within `boundMs` (between two pieces).
Packet receiveReply(int fd, size_t size, int boundMs = 5000);
// A packet of the command with the connection id and `payload` zero bytes.
Packet header(uint16_t command, uint16_t id, size_t payload = 0);
// A driver request packet carrying an IOCTL of the cache service that
// changes the controller (read-only flags 0), with `param` as its record,
// for controller 0 or `controller`.
Packet accessPacket(uint16_t id, uint32_t key, uint32_t target, const std::vector<uint8_t>& param = {},
                    uint8_t controller = 0);
// The library result of a request's reply; a status of the service, or no
// reply, shows as a result no controller gives (0xDEADBEEF).
uint32_t resultOf(const Packet& reply);
// A login packet; encoding 2 scrambles the password with the seed.
Packet loginPacket(const std::string& user, std::string pw, uint8_t encoding = 0, uint16_t seed = 0);
// Opens the command library afresh with the TCP/IP client module beside the
// local one and lists the service at the dotted `address` as its machine,
// as the console does before its login (from inside the service's network).
void openRemoteMachine(const char* address);
