// mirvane against remote machines that answer badly or not at all. The
// console runs in a network of the test's own; what listens there on the
// service port is the test's: a relay to the real dulm (in a sandbox of its
// own, on the emulator) that changes one reply or passes the connections
// after a stop to the service that took over, or a listener whose backlog
// is full.
#include <arpa/inet.h>
#include <crypt.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "byte_order.h"
#include "daemon_sandbox.h"
#include "mirvane_session.h"

namespace tui::testing {
namespace {

using Packet = std::vector<uint8_t>;

constexpr uint16_t kServicePort = 11798;
// Where a carried IOCTL's parts sit in a driver request packet.
constexpr size_t kPacketCommand = 4, kPacketStatus = 6, kPacketResult = 8, kPacketFunction = 32;
constexpr size_t kCarriedOpcode = 56 + 8, kCarriedKey = 56 + 12, kCarriedData = 56 + 64;
constexpr uint16_t kDriverRequest = 6, kFunctionCommand = 32, kOpcodeIoctl = 5;
constexpr uint32_t kKeyChannelInfo = 0x20000005;

std::string shadowHashOf(const char* password)
{
    crypt_data data{};
    return crypt_r(password, "$6$mirvanetest$", &data);
}

bool readAll(int fd, uint8_t* p, size_t n)
{
    for (size_t done = 0; done < n;) {
        const ssize_t r = recv(fd, p + done, n - done, 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool sendAll(int fd, const Packet& p)
{
    return send(fd, p.data(), p.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(p.size());
}

// A listening socket on the service port, made in the sandbox's network; -1 on failure.
int listenIn(DaemonSandbox& box, int backlog)
{
    int fd = -1;
    const bool entered = box.inNetwork([&] {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kServicePort);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, backlog) == 0)
            fd = s;
        else if (s >= 0)
            close(s);
    });
    return entered ? fd : -1;
}

// Passes the console's packets to the service and the replies back, one
// connection after the other, each to the service current when it came; a
// service that has gone closes the console's connection, as its own closing
// would. Once armed, a channel's information comes back with the device
// count changed.
class Relay {
public:
    Relay(int listener, DaemonSandbox& service, uint32_t deviceCount)
        : listener_(listener), service_(&service), deviceCount_(deviceCount), thread_([this] { run(); })
    {
    }
    ~Relay()
    {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        for (int fd : {console_.load(), upstream_.load()})
            if (fd >= 0)
                shutdown(fd, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    void arm() { armed_ = true; }
    int changed() const { return changed_; }
    // The service for the connections to come.
    void serveTo(DaemonSandbox& service) { service_ = &service; }

private:
    void run()
    {
        while (!stopping_) {
            const int console = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (console < 0)
                return;
            console_ = console;
            const int upstream = service_.load()->connectFrom("127.0.0.1");
            upstream_ = upstream;
            relay(console, upstream);
            upstream_ = -1;
            console_ = -1;
            if (upstream >= 0)
                close(upstream);
            close(console);
        }
    }
    void relay(int console, int upstream)
    {
        for (Packet p(2); upstream >= 0; p.assign(2, 0)) {
            if (!readAll(console, p.data(), 2))
                break;
            p.resize(wire::get16(p.data(), 0));
            if (p.size() < 2 || !readAll(console, p.data() + 2, p.size() - 2) || !sendAll(upstream, p) ||
                !readAll(upstream, p.data(), p.size()))
                break;
            if (armed_ && carriesChannelInfo(p)) {
                wire::put32(p.data(), kCarriedData + 4, deviceCount_);
                ++changed_;
            }
            if (!sendAll(console, p))
                break;
        }
    }
    static bool carriesChannelInfo(const Packet& p)
    {
        return p.size() >= kCarriedData + 10 && wire::get16(p.data(), kPacketCommand) == kDriverRequest &&
               wire::get16(p.data(), kPacketStatus) == 0 && wire::get32(p.data(), kPacketResult) == 0 &&
               wire::get16(p.data(), kPacketFunction) == kFunctionCommand &&
               wire::get16(p.data(), kCarriedOpcode) == kOpcodeIoctl &&
               wire::get32(p.data(), kCarriedKey) == kKeyChannelInfo;
    }

    int listener_;
    std::atomic<DaemonSandbox*> service_;
    uint32_t deviceCount_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> console_{-1};
    std::atomic<int> upstream_{-1};
    std::atomic<bool> armed_{false};
    std::atomic<int> changed_{0};
    std::thread thread_;
};

class mirvaneRemoteFaultTest : public mirvaneSession {
protected:
    void TearDown() override
    {
        tmux.reset();
        relay.reset();
        service.reset();  // the services let go of the emulator before it is unmounted
        nextService.reset();
        network.reset();
        mirvaneSession::TearDown();
    }
    // The real service, in a sandbox of its own on the mounted emulator,
    // with admin's password "secret".
    void startService(std::unique_ptr<DaemonSandbox>& box)
    {
        box = std::make_unique<DaemonSandbox>();
        box->shadow = "root:*:19000:0:99999:7:::\nadmin:" + shadowHashOf("secret") + ":19000::::::\n";
        box->procRoot = sim->root();
        ASSERT_TRUE(box->start());
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }
    // A network of the test's own for the console; nothing listens there yet.
    void makeNetwork()
    {
        network = std::make_unique<DaemonSandbox>();
        // A process that only holds the namespaces open for the console to enter.
        ASSERT_TRUE(network->startCommand({"/bin/sh", "-c", "tail -f /dev/null >/dev/null 2>&1 &"}));
        ASSERT_EQ(network->foregroundExit(), 0) << network->standardError();
    }
    // The console in that network.
    void startConsole()
    {
        commandPrefix = "nsenter -t " + std::to_string(network->namespaceHolder()) + " -n --";
        ASSERT_NO_FATAL_FAILURE(launch());
    }
    // The remote interface (the menu's second item, which the menu starts
    // from once chosen), the machine 127.0.0.1, and admin's login typed in.
    void logIn(const char* toRemote = "Down Enter")
    {
        ASSERT_TRUE(tmux->waitFor(" Select interface ")) << tmux->capture();
        tmux->sendKeys(toRemote);
        ASSERT_TRUE(tmux->waitFor("Name/Address:")) << tmux->capture();
        tmux->sendKeys({"-l 127.0.0.1", "Enter"});
        ASSERT_TRUE(tmux->waitFor(" 127.0.0.1 login ")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor("Name:")) << tmux->capture();
        tmux->sendKeys({"-l admin", "Enter"});
        ASSERT_TRUE(tmux->waitFor("Password:")) << tmux->capture();
        tmux->sendKeys({"-l secret", "Enter"});
    }
    // The emulator and the service, and the console logged in to it through
    // a relay that, once armed, reports `deviceCount` devices on a channel;
    // the controller list is up.
    void logInThroughRelay(uint32_t deviceCount)
    {
        ASSERT_NO_FATAL_FAILURE(mount());
        ASSERT_NO_FATAL_FAILURE(startService(service));
        ASSERT_NO_FATAL_FAILURE(makeNetwork());
        const int listener = listenIn(*network, 4);
        ASSERT_GE(listener, 0);
        relay = std::make_unique<Relay>(listener, *service, deviceCount);
        ASSERT_NO_FATAL_FAILURE(startConsole());
        ASSERT_NO_FATAL_FAILURE(logIn());
        ASSERT_TRUE(tmux->waitFor(" Select Controller ", 15000)) << tmux->capture();
    }

    std::unique_ptr<DaemonSandbox> network;
    std::unique_ptr<DaemonSandbox> service;
    std::unique_ptr<DaemonSandbox> nextService;  // one that takes over after `service` stopped
    std::unique_ptr<Relay> relay;
};

// A machine that reports 65535 devices on a channel: opening the controller
// ends with the protocol error instead of "Adjusting controller" for good,
// and the controller list is back.
TEST_F(mirvaneRemoteFaultTest, AnImpossibleDeviceCountEndsTheOpeningWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(logInThroughRelay(65535));
    ASSERT_TRUE(tmux->waitFor(" 0   KZM8530RZ")) << tmux->capture();
    relay->arm();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("Error: Protocol error detected !", configurationReadMs)) << tmux->capture();
    EXPECT_GE(relay->changed(), 1);
    dismiss("Error: Protocol error detected !");
    ASSERT_TRUE(waitGone("Adjusting controller")) << tmux->capture();
    EXPECT_TRUE(shows(" Select Controller ")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(quitFromList());
}

// The service stops under a statistics window: the window stops sampling
// and says so in words, and the console goes back to the choice of
// interface, where a login to the service that took over works.
TEST_F(mirvaneRemoteFaultTest, AStatisticsWindowWhoseServiceStopsSaysSoAndLoginComesAgain)
{
    const std::string lost = "The connection to the remote machine has been lost.";
    ASSERT_NO_FATAL_FAILURE(logInThroughRelay(0));
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor(" Express Setup ", configurationReadMs)) << tmux->capture();
    tmux->sendKeys("t");
    ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor("Samples: 1,")) << tmux->capture();

    ASSERT_TRUE(service->signalService(SIGTERM));
    ASSERT_EQ(service->serviceExit(std::chrono::seconds(30)), 0) << service->standardError();
    ASSERT_TRUE(tmux->waitFor(lost)) << tmux->capture();
    // The console waits for the key that closes the message: no sample is
    // taken any more (a sampling window never comes to rest).
    const std::string pane = stillPane();
    EXPECT_NE(pane.find("Cache statistics"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Error: Return code"), std::string::npos) << pane;

    ASSERT_NO_FATAL_FAILURE(startService(nextService));
    relay->serveTo(*nextService);
    dismiss(lost);
    ASSERT_NO_FATAL_FAILURE(logIn("Enter"));
    ASSERT_TRUE(tmux->waitFor(" Select Controller ", 15000)) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor(" 0   KZM8530RZ")) << tmux->capture();
    EXPECT_TRUE(nextService->waitForRecord("User admin logged in from 127.0.0.1.")) << nextService->standardError();
    ASSERT_NO_FATAL_FAILURE(quitFromList());
}

// A machine whose service port takes no connection (a full backlog): the
// wait box is up while the console connects, and the connect gives up at its
// own deadline with the failed login's question, long before the kernel's
// limit of minutes. (The wait is the connect deadline itself.)
TEST_F(mirvaneRemoteFaultTest, AConnectThatIsNeverTakenShowsTheWaitBoxThenLoginFailed)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    ASSERT_NO_FATAL_FAILURE(makeNetwork());
    const int listener = listenIn(*network, 0);
    ASSERT_GE(listener, 0);
    // Connections that are never accepted fill the backlog.
    std::vector<int> waiting;
    ASSERT_TRUE(network->inNetwork([&] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kServicePort);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        for (int i = 0; i < 2; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (i == 0 ? 0 : SOCK_NONBLOCK), 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && i == 0) {
                close(fd);
                continue;
            }
            waiting.push_back(fd);
        }
    }));
    ASSERT_EQ(waiting.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(tmux->waitFor("Processing input/command. Please wait...")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("Login failed.", 30000)) << tmux->capture();
    EXPECT_FALSE(shows("Processing input/command. Please wait...")) << tmux->capture();
    ASSERT_NO_FATAL_FAILURE(quitAfterFailedLogin());
    for (int fd : waiting)
        close(fd);
    close(listener);
}

}  // namespace
}  // namespace tui::testing
