// Peers that stop reading their replies, and a driver that stays busy,
// against the real detached dulm: a reply that cannot be delivered ends its
// connection and frees its slot, and the stop never waits on a peer or on
// the driver.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "daemon_sandbox.h"
#include "remote_client.h"
#include "sim_mount.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr uint16_t SERVICE_PORT = 11798;
constexpr size_t FLOOD_PACKET_SIZE = 60000;   // every one is answered with as many bytes
constexpr uint16_t UNSERVED_COMMAND = 4;      // answered with status 1, before a login too

// What the kernel holds for the service's end of one client connection.
struct ServerEnd {
    uint32_t unread = 0;         // bytes received that the service has not read
    uint64_t received = 0;       // bytes received in all
    uint32_t queuedToSend = 0;   // bytes of replies queued, not yet taken by the client
    uint32_t sendBuffer = 0;     // the room for them
    // True while the kernel would not wake a send waiting for room: it does
    // so only once the queue has shrunk to two thirds of the buffer, and a
    // client that reads nothing never shrinks it. (A send that has to wait
    // may leave the queue a little below the buffer, and the buffer may
    // still grow afterwards.)
    bool roomNeverReported() const { return uint64_t{queuedToSend} * 3 > uint64_t{sendBuffer} * 2; }
};

// The local port of a client socket.
uint16_t portOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Asks the kernel's socket diagnostics, in the sandbox's network, about the
// service's end of the connection from the client port; none when the
// service has no such connection (any more).
std::optional<ServerEnd> serverEnd(DaemonSandbox& box, uint16_t clientPort)
{
    std::optional<ServerEnd> found;
    box.inNetwork([&] {
        int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (nl < 0)
            return;
        struct {
            nlmsghdr h;
            inet_diag_req_v2 r;
        } req{};
        req.h.nlmsg_len = sizeof req;
        req.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        req.r.sdiag_family = AF_INET;
        req.r.sdiag_protocol = IPPROTO_TCP;
        req.r.idiag_states = 1u << 1;  // established
        req.r.idiag_ext = (1u << (INET_DIAG_INFO - 1)) | (1u << (INET_DIAG_SKMEMINFO - 1));
        if (send(nl, &req, sizeof req, 0) != static_cast<ssize_t>(sizeof req)) {
            close(nl);
            return;
        }
        std::vector<char> buf(64 * 1024);
        for (bool done = false; !done;) {
            ssize_t n = recv(nl, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            auto* h = reinterpret_cast<nlmsghdr*>(buf.data());
            for (int left = static_cast<int>(n); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                auto* m = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
                if (ntohs(m->id.idiag_sport) != SERVICE_PORT || ntohs(m->id.idiag_dport) != clientPort)
                    continue;
                ServerEnd e;
                e.unread = m->idiag_rqueue;
                int attrLen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
                for (auto* a = reinterpret_cast<rtattr*>(m + 1); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
                    if (a->rta_type == INET_DIAG_SKMEMINFO) {
                        const auto* mem = static_cast<const uint32_t*>(RTA_DATA(a));
                        e.queuedToSend = mem[SK_MEMINFO_WMEM_QUEUED];
                        e.sendBuffer = mem[SK_MEMINFO_SNDBUF];
                    } else if (a->rta_type == INET_DIAG_INFO) {
                        tcp_info info{};
                        std::memcpy(&info, RTA_DATA(a), std::min<size_t>(RTA_PAYLOAD(a), sizeof info));
                        e.received = info.tcpi_bytes_received;
                    }
                }
                found = e;
            }
        }
        close(nl);
    });
    return found;
}

// A client that never reads (on a connection made with the smallest
// receive buffer), sending packets of an unserved command as fast as the
// service takes them.
struct StalledClient {
    int fd = -1;
    Packet packet;
    size_t at = 0;  // bytes of the current packet already sent

    StalledClient(int connected, uint16_t id) : fd(connected)
    {
        packet = header(UNSERVED_COMMAND, id, FLOOD_PACKET_SIZE - 57);
    }
    ~StalledClient()
    {
        if (fd >= 0)
            close(fd);
    }
    // Sends what the connection takes now, without waiting; true when it
    // took no more (the client's own send buffer is full).
    bool push()
    {
        for (;;) {
            ssize_t n = send(fd, packet.data() + at, packet.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            at = (at + static_cast<size_t>(n)) % packet.size();
        }
    }
};

struct StalledPeer : ::testing::Test {
    SimMount sim;
    DaemonSandbox box;
    StalledPeer() { box.procRoot = sim.root(); }
    void start(const std::vector<std::string>& args)
    {
        box.shadow = "root:*:19000:0:99999:7:::\nadmin:" + hashOf("secret") + ":19000::::::\n";
        ASSERT_TRUE(sim.ok());
        ASSERT_TRUE(box.start(args));
        ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
        ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    }
    // A new connection, logged in as the administrator when asked: the
    // descriptor (-1 on failure) and the connection id. A client that is
    // to stall gets the smallest receive buffer before it connects, so that
    // the window it offers is that small from the start. A buffer shrunk
    // later drops replies inside the window offered before; both ends then
    // back off, the client no longer learns that the service has room for
    // its requests, and the flood stops with the service idle instead of
    // waiting to send.
    int connect(bool logIn, uint16_t& id, bool toStall = false)
    {
        int fd = toStall ? connectTiny() : box.connectFrom("127.0.0.1");
        id = 0;
        if (fd < 0 || !logIn)
            return fd;
        Packet r = exchange(fd, loginPacket("admin", "secret"));
        if (r.empty() || wire::get16(r.data(), 6) != 0) {
            close(fd);
            return -1;
        }
        id = wire::get16(r.data(), 14);
        return fd;
    }
    // A connection with the smallest receive buffer; -1 on failure.
    int connectTiny()
    {
        int fd = -1;
        box.inNetwork([&] {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int tiny = 1;
            sockaddr_in dst{};
            dst.sin_family = AF_INET;
            dst.sin_port = htons(SERVICE_PORT);
            dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (s >= 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny) == 0 &&
                ::connect(s, reinterpret_cast<const sockaddr*>(&dst), sizeof dst) == 0) {
                fd = s;
            } else if (s >= 0) {
                close(s);
            }
        });
        return fd;
    }
    // Feeds the client until the service's send to it has to wait.
    bool stall(StalledClient& c)
    {
        const uint16_t port = portOf(c.fd);
        // The service has stopped reading (the client can send no more, and
        // requests wait that the service has not read) with a reply queue
        // the kernel will never report room in: its send waits, and only
        // its deadline or the stop ends the wait.
        return kzmtest::waitUntil([&] {
            const bool clientFull = c.push();
            auto e = serverEnd(box, port);
            return e && e->roomNeverReported() && clientFull && e->unread > 0;
        });
    }
    // The number of records with the text so far.
    size_t countOf(const std::vector<LogRecord>& records, const std::string& text)
    {
        return static_cast<size_t>(std::count_if(records.begin(), records.end(),
                                                 [&](const LogRecord& r) { return r.text == text; }));
    }
};

const std::string sendTimedOut = "Sending timed out. Socket has been closed.";

class StalledPeers : public StalledPeer, public ::testing::WithParamInterface<bool> {};

// Two clients that stop reading fill a service of two connections; their
// replies cannot be delivered, so both are dropped by the packet deadline
// and the administrator logs in while they still hold their ends open.
TEST_P(StalledPeers, LoseTheirSlotsWhenTheirRepliesCannotBeDelivered)
{
    const bool loggedIn = GetParam();
    start({"-l", "2", "-c", "2"});
    std::vector<std::unique_ptr<StalledClient>> clients;
    for (int i = 0; i < 2; ++i) {
        uint16_t id = 0;
        int fd = connect(loggedIn, id, true);
        ASSERT_GE(fd, 0);
        clients.push_back(std::make_unique<StalledClient>(fd, id));
        ASSERT_TRUE(stall(*clients.back())) << "the service never had to wait for client " << i;
    }
    std::vector<LogRecord> seen;
    EXPECT_TRUE(kzmtest::waitUntil([&] {
        for (auto& c : clients)
            c->push();
        seen = box.records();
        return countOf(seen, sendTimedOut) == 2;
    })) << "both stalled connections dropped";
    for (const auto& r : seen) {
        if (r.text == sendTimedOut) {
            EXPECT_EQ(r.severity, LOG_ERR_SEVERITY);
        }
    }
    if (loggedIn) {
        EXPECT_EQ(countOf(seen, "Session of user admin terminated."), 2u);
    }
    for (auto& c : clients) {
        EXPECT_FALSE(serverEnd(box, portOf(c->fd))) << "the service's end is closed";
    }

    // The stalled clients still hold their ends: the slots are free all the same.
    uint16_t id = 0;
    int admin = connect(true, id);
    ASSERT_GE(admin, 0) << "an administrator's login while the stalled clients stay";
    Packet count = exchange(admin, header(2, id));
    ASSERT_FALSE(count.empty());
    EXPECT_EQ(0, wire::get16(count.data(), 6));
    close(admin);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterLogin, StalledPeers, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "LoggedIn" : "NotLoggedIn"); });

// What holds a connection thread when the stop signal comes.
enum class Hold { StalledBeforeLogin, StalledAfterLogin, BusyDriver };

class StopWhile : public StalledPeer, public ::testing::WithParamInterface<Hold> {};

TEST_P(StopWhile, SigtermEndsTheServicePromptly)
{
    const Hold hold = GetParam();
    start({"-l", "2"});
    uint16_t id = 0;
    int fd = connect(hold != Hold::StalledBeforeLogin, id, hold != Hold::BusyDriver);
    ASSERT_GE(fd, 0);
    std::unique_ptr<StalledClient> stalled;
    if (hold == Hold::BusyDriver) {
        // The driver refuses every write as busy from now on; the count
        // request's thread keeps trying.
        ASSERT_TRUE(sim.control("busy 4000000000"));
        Packet p = header(2, id);
        ASSERT_EQ(send(fd, p.data(), p.size(), MSG_NOSIGNAL), static_cast<ssize_t>(p.size()));
        const uint16_t port = portOf(fd);
        const size_t sent = loginPacket("admin", "secret").size() + p.size();
        ASSERT_TRUE(kzmtest::waitUntil([&] {
            auto e = serverEnd(box, port);
            return e && e->received >= sent && e->unread == 0;
        })) << "the service took the request";
    } else {
        stalled = std::make_unique<StalledClient>(fd, id);
        fd = -1;
        ASSERT_TRUE(stall(*stalled)) << "the service never had to wait for the client";
    }

    ASSERT_TRUE(box.signalService(SIGTERM));
    // A stop that waited for the peer would end only when the reply's
    // deadline did, and log that deadline as an error (below); one that
    // waited for the driver would never end. The bound is only for that.
    EXPECT_EQ(box.serviceExit(30s), 0) << "the stop waited";
    auto records = box.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "Shutdown.");
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const LogRecord& r) { return r.severity == LOG_ERR_SEVERITY; }),
              0)
        << "a stop is no failure of the connection";
    if (fd >= 0)
        close(fd);
}

INSTANTIATE_TEST_SUITE_P(Holds, StopWhile,
                         ::testing::Values(Hold::StalledBeforeLogin, Hold::StalledAfterLogin, Hold::BusyDriver),
                         [](const auto& info) {
                             switch (info.param) {
                             case Hold::StalledBeforeLogin: return std::string("StalledPeerBeforeLogin");
                             case Hold::StalledAfterLogin: return std::string("StalledPeerAfterLogin");
                             default: return std::string("BusyDriver");
                             }
                         });

}  // namespace
