// The real dulm, detached, against the mounted emulator, each test in its
// own namespaces.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "daemon_sandbox.h"
#include "sim_mount.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// The severity of the first record with the text, or -1.
int severityOf(DaemonSandbox& box, const std::string& text)
{
    // Records are scanned in log order and the first exact text match wins; a missing record gives
    // -1, so comparing against a severity constant also fails when the record never came.
    for (const auto& r : box.records())
        if (r.text == text)
            return r.severity;
    return -1;
}

// True when the peer closed the connection within the bound.
bool closedByService(int fd, std::chrono::milliseconds bound = 3s)
{
    // Only readability is polled, which covers both data and end of stream; the bound is passed in
    // milliseconds.
    pollfd p{fd, POLLIN, 0};
    // A return of 0 (timeout) or -1 (error) counts as not closed.
    if (poll(&p, 1, static_cast<int>(bound.count())) <= 0)
        return false;
    // The one-byte non-blocking recv separates the cases: 0 means an orderly close, while a byte
    // of reply or an error such as a reset returns nonzero and so yields false.
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// Each test gets its own mounted emulator, and the sandbox reads driver files under the emulator's
// root instead of the real proc root.
struct Service : ::testing::Test {
    SimMount sim;
    DaemonSandbox box;
    // The default argument keeps the fixture default-constructible for TEST_F, so fixture tests
    // always mount the empty scenario.
    explicit Service(const std::string& scenario = "") : sim(scenario)
    {
        // procRoot is set in the constructor, before SetUp runs, so every start in a test body
        // already points at the emulator.
        box.procRoot = sim.root();
    }
    // A failed mount stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(sim.ok()); }
    // The three steps must hold in this order: the start must launch, the foreground must end with
    // 0, and only then is the service's "Startup." record awaited.
    void startServing(const std::vector<std::string>& args)
    {
        ASSERT_TRUE(box.start(args));
        ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
        ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    }
};

TEST_F(Service, StartsDetachedLogsAtLevelThreeAndStopsOnSigterm)
{
    // Level 3 is given so that the controller and version records are logged, which the checks
    // below count.
    ASSERT_TRUE(box.start({"-l", "3"}));
    ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
    // The starting command ended once the start-up was complete: every
    // start-up record is there without a wait.
    auto records = box.records();
    EXPECT_EQ(severityOf(box, "2 controller(s) found."), LOG_INFO_SEVERITY);
    int boards = 0, driver = 0;
    for (const auto& r : records) {
        // One record per board carries ", FW version ", so the two boards match the "2
        // controller(s) found." record.
        boards += r.text.find(", FW version ") != std::string::npos;
        // rfind with position 0 is a prefix test: only records starting with "Driver version " are
        // counted.
        driver += r.text.rfind("Driver version ", 0) == 0;
    }
    EXPECT_EQ(boards, 2);
    EXPECT_EQ(driver, 1);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().text, "Startup.");
    // The first record carries the detached service's pid, not the starting command's.
    EXPECT_EQ(records.front().pid, box.servicePid());
    // Started, the service holds none of the starting terminal's files: a
    // caller reading its output is not kept waiting until it stops.
    for (int fd : {0, 1, 2}) {
        std::error_code ec;
        // The error_code overload does not throw; on failure the target is empty and the message
        // shows why.
        const auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(box.servicePid()) + "/fd/" + std::to_string(fd), ec);
        EXPECT_EQ(target, "/dev/null") << "descriptor " << fd << ": " << ec.message();
    }

    // Two clients from distinct loopback addresses; a negative result means the connection failed.
    int a = box.connectFrom("127.0.0.5");
    int b = box.connectFrom("127.0.0.12");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(answersPacket(a));
    // b stops in the middle of a request.
    const uint8_t partial[10] = {57, 0, 0x4A, 0x56};
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test; all 10 bytes must be
    // accepted.
    ASSERT_EQ(send(b, partial, sizeof partial, MSG_NOSIGNAL), 10);

    // Both clients stay idle: the stop must not wait for them.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(box.signalService(SIGTERM));
    // The service is given up to 6s to exit with 0, and the elapsed time must stay under 5.5s, so
    // the stop cannot have waited for the two idle clients.
    EXPECT_EQ(box.serviceExit(6s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5500ms);
    // The served client sees an orderly close, not just silence.
    EXPECT_TRUE(closedByService(a, 1s));
    records = box.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "Shutdown.");
    EXPECT_EQ(records.back().severity, LOG_INFO_SEVERITY);
    // Nothing at all is written to standard error during the whole run.
    EXPECT_EQ(box.standardError(), "");
    close(a);
    close(b);
}

TEST_F(Service, SigintStopsTooAndLevelOneKeepsQuiet)
{
    // Without -l only the start and stop records are logged, as the exact list below requires.
    startServing({});
    // The open connection shows that SIGINT does not wait for clients either.
    ASSERT_GE(box.connectFrom("127.0.0.1"), 0);
    ASSERT_TRUE(box.signalService(SIGINT));
    EXPECT_EQ(box.serviceExit(6s), 0);
    std::vector<std::string> texts;
    for (const auto& r : box.records())
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Startup.", "Shutdown."}));
}

TEST_F(Service, AdmitsByRules)
{
    box.config = "user admin access full\nallow 127.0.0.1*\ndeny 127.0.0.12\n";
    startServing({"-l", "3"});
    struct {
        const char* from;
        bool admitted;
        const char* record;
    } cases[] = {
        {"127.0.0.13", true, "Client connection allowed by rule '127.0.0.1*'"},
        {"127.0.0.12", false, "Client connection denied by rule '127.0.0.12'"},
        {"127.0.0.5", false, "Client connection denied by implicit 'deny *'"},
    };
    // Each case checks both the client's side (a reply or a close) and the record the service logs
    // for it.
    for (const auto& c : cases) {
        int fd = box.connectFrom(c.from);
        ASSERT_GE(fd, 0);
        if (c.admitted)
            EXPECT_TRUE(answersPacket(fd)) << c.from;
        else
            EXPECT_TRUE(closedByService(fd)) << c.from;
        EXPECT_TRUE(box.waitForRecord(c.record, 3s)) << c.record;
        if (!c.admitted) {
            // Each refused client also gets a warning naming its address.
            EXPECT_EQ(severityOf(box, std::string("Connection attempt from '") + c.from + "' denied!"),
                      LOG_WARNING_SEVERITY);
        }
        close(fd);
    }
    EXPECT_EQ(severityOf(box, "No allow/deny rule matched IP-address!"), LOG_WARNING_SEVERITY);
}

TEST_F(Service, RefusesConnectionsBeyondTheLimit)
{
    // "-c 1" allows a single client at a time.
    startServing({"-c", "1"});
    int first = box.connectFrom("127.0.0.5");
    ASSERT_TRUE(answersPacket(first));
    int second = box.connectFrom("127.0.0.6");
    // The second client is closed while the first still holds the only slot.
    EXPECT_TRUE(closedByService(second));
    EXPECT_EQ(severityOf(box, "Max. connection count (1) reached. Connection refused."), LOG_WARNING_SEVERITY);
    close(second);
    close(first);
    // The freed slot takes the next client.
    EXPECT_TRUE(kzmtest::waitUntil([&] {
        int third = box.connectFrom("127.0.0.7");
        const bool admitted = answersPacket(third);
        close(third);
        return admitted;
    })) << "a third client served once the first has gone";
}

// Shared by both busy-port tests, with stderr expected to end in one newline.
const std::string portTaken = "Error: Cannot bind socket. Port 11798 already in use?";

// A port that cannot be listened on ends the start with 1 unless events are
// watched: a service that could serve nothing is no service started.
TEST_F(Service, BusyPortEndsTheStartWithOneWithoutEvents)
{
    // The sandbox keeps the service port busy before the start.
    box.occupyServicePort = true;
    ASSERT_TRUE(box.start({}));
    EXPECT_EQ(box.foregroundExit(), 1);
    EXPECT_EQ(box.standardError(), portTaken + "\n");
    EXPECT_EQ(box.serviceExit(), -1);  // nothing was detached
    EXPECT_TRUE(box.records().empty());
}

// With events to watch the start says the port failure, logs it, and the
// service goes on with events only until stopped.
TEST_F(Service, BusyPortKeepsWatchingEventsUntilStopped)
{
    box.occupyServicePort = true;
    // A target gives the service events to watch, so the port failure no longer ends the start.
    box.config = "target 127.0.0.1\n";
    startServing({"-i", "1", "-l", "3"});
    // The port error is still reported on standard error, even though the start ends with 0.
    EXPECT_EQ(box.standardError(), portTaken + "\n");
    EXPECT_EQ(severityOf(box, portTaken), LOG_ERR_SEVERITY);
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300"));
    EXPECT_TRUE(box.waitForRecord("Received event # 21")) << recordsText(box.records());
    // A zero wait polls the service's state without blocking; -1 means it has not exited.
    EXPECT_EQ(box.serviceExit(std::chrono::milliseconds(0)), -1) << "the service still runs";
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(5s), 0);
    EXPECT_EQ(box.records().back().text, "Shutdown.");
}

// Start-up failures after detaching: the starting command waits for the
// service's start-up, shows why it failed on standard error (each error
// that the system log holds as well) and ends with 1; no service remains.
struct StartupFailure {
    // The name serves both as gtest's parameter name and as the printed case.
    const char* name;
    // When set, procRoot points at a path that does not exist, so no driver is found.
    bool noDriver;
    std::string scenario;
    std::string config;
    std::string hostName;
    std::string stderrText;                            // expected standard error
    std::vector<std::pair<int, std::string>> records;  // expected records with severity
};

// gtest prints the case name instead of the raw bytes of the struct.
void PrintTo(const StartupFailure& c, std::ostream* os) { *os << c.name; }

class ServiceStartupFailure : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(ServiceStartupFailure, EndsWithExitOne)
{
    const auto& c = GetParam();
    SimMount sim(c.scenario);
    ASSERT_TRUE(sim.ok());
    DaemonSandbox box;
    // Otherwise the emulator is used, so every later failure comes from the scenario, config or
    // host name.
    box.procRoot = c.noDriver ? std::string("/nonexistent-kzmh-root") : sim.root();
    // Empty config or host name fields keep the sandbox's defaults.
    if (!c.config.empty())
        box.config = c.config;
    if (!c.hostName.empty())
        box.hostName = c.hostName;
    ASSERT_TRUE(box.start({"-l", "2"}));
    EXPECT_EQ(box.foregroundExit(), 1);
    // Read as soon as the starting command has ended: it waited for the text.
    EXPECT_EQ(box.standardError(), c.stderrText);
    // 1 here means the service did detach and then ended with 1, unlike the -1 of an early
    // refusal.
    EXPECT_EQ(box.serviceExit(), 1);
    auto records = box.records();
    // The sizes are asserted first so that the indexed loop below stays within c.records.
    ASSERT_EQ(records.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].severity, c.records[i].first) << records[i].text;
        EXPECT_EQ(records[i].text, c.records[i].second);
    }
}

// One entry but a count of 0: the start logs "0 controller(s) found." as an error.
const std::string oneController = R"({"controllers":[{"entry":0}],"controllerCount":0})";
// The count says 3 but only entries 0 and 1 exist, so reading controller 2 fails.
const std::string threeCounted = R"({"controllers":[{"entry":0},{"entry":1}],"controllerCount":3})";
const std::string unresolvable = "Could not resolve local IP address of 'lonelyhost'. No SNMP trap generation possible.";
const std::string unknownUser = "Error: Cannot find user 'ghost' as execution user in user database.";
// The leading spaces are part of the text, both on standard error and in the record.
const std::string noCommands = "       External program will not be executed, when controller events occur.";

// Each instance is named by its case name, so failures read as
// Cases/ServiceStartupFailure.EndsWithExitOne/NoDriver.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceStartupFailure,
    ::testing::Values(
        StartupFailure{"NoDriver", true, "", "", "",
                       "Could not connect to driver!\nReason may be: driver not installed or driver incompatibility.\n",
                       {}},
        StartupFailure{"NoControllers", false, oneController, "", "", "0 controller(s) found.\n",
                       {{LOG_INFO_SEVERITY, "Startup."}, {LOG_ERR_SEVERITY, "0 controller(s) found."}}},
        StartupFailure{"BoardUnreadable", false, threeCounted, "", "", "Could not connect to controller 2\n",
                       {{LOG_INFO_SEVERITY, "Startup."},
                        {LOG_INFO_SEVERITY, "3 controller(s) found."},
                        {LOG_ERR_SEVERITY, "Could not connect to controller 2"}}},
        StartupFailure{"UnresolvableHostName", false, "", "", "lonelyhost", unresolvable + "\n",
                       {{LOG_INFO_SEVERITY, "Startup."},
                        {LOG_INFO_SEVERITY, "2 controller(s) found."},
                        {LOG_ERR_SEVERITY, unresolvable}}},
        StartupFailure{"UnknownExecuteUser", false, "", "execute /bin/true\nexecuteuser ghost\n", "",
                       unknownUser + "\n" + noCommands + "\n",
                       {{LOG_INFO_SEVERITY, "Startup."},
                        {LOG_INFO_SEVERITY, "2 controller(s) found."},
                        {LOG_ERR_SEVERITY, unknownUser},
                        {LOG_ERR_SEVERITY, noCommands}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals before detaching: the foreground itself ends with 1.
struct EarlyRefusal {
    const char* name;
    std::vector<std::string> args;
    bool withConfigOption;
    std::string config;
    std::string stderrText;  // with CONF standing for the sandbox's configuration path
};

void PrintTo(const EarlyRefusal& c, std::ostream* os) { *os << c.name; }

class ServiceEarlyRefusal : public ::testing::TestWithParam<EarlyRefusal> {};

TEST_P(ServiceEarlyRefusal, EndsWithExitOneBeforeDetaching)
{
    const auto& c = GetParam();
    DaemonSandbox box;
    box.config = c.config;
    // withConfigOption is passed so the file-path cases can bring their own -f instead.
    ASSERT_TRUE(box.start(c.args, c.withConfigOption));
    EXPECT_EQ(box.foregroundExit(), 1);
    std::string expected = c.stderrText;
    // Every CONF is replaced by the sandbox's dulm.conf path, searching again from the start after
    // each replacement.
    for (size_t at; (at = expected.find("CONF")) != std::string::npos;)
        expected.replace(at, 4, box.path("dulm.conf"));
    EXPECT_EQ(box.standardError(), expected);
    // -1 confirms the refusal came from the foreground alone.
    EXPECT_EQ(box.serviceExit(), -1);  // nothing was detached
    EXPECT_TRUE(box.records().empty());
}

// Some cases are worth spelling out: "-c25" and a bare "-c" both give the range message for 1 to
// 20; the 1100 dashes and the user rule sit on one comment line, so nothing is configured; "\\r"
// in the expected text is a literal backslash-r, showing the carriage return left inside the
// token.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceEarlyRefusal,
    ::testing::Values(
        EarlyRefusal{"NothingToDo", {}, true, "allow *\ndeny 10.*\n",
                     "\ndulm: No users, groups, SNMP trap targets or external commands are configured\n"
                     "      in CONF. dulm exits, because there is nothing to do.\n"
                     "      Please edit CONF to make it work.\n"},
        EarlyRefusal{"MissingFile", {"-f", "/nonexistent-dir/dulm.conf"}, false, "",
                     "dulm: Parse error in '/nonexistent-dir/dulm.conf', line 0: Could not open file "
                     "'/nonexistent-dir/dulm.conf'. Aborting.\n"},
        EarlyRefusal{"UnresolvableTarget", {}, true, "user a access full\n\ntarget nowhere\n",
                     "dulm: Parse error in 'CONF', line 3: Could not resolve host name 'nowhere'. Aborting.\n"},
        // However long, a comment configures nothing.
        EarlyRefusal{"LongCommentIsNoRule", {}, true, "#" + std::string(1100, '-') + "user mallory access full\n",
                     "\ndulm: No users, groups, SNMP trap targets or external commands are configured\n"
                     "      in CONF. dulm exits, because there is nothing to do.\n"
                     "      Please edit CONF to make it work.\n"},
        // Written as a network, the rule would match no client at all.
        EarlyRefusal{"RuleNoAddressCanMatch", {}, true, "user operator access full\ndeny 127.0.0.0/8\n",
                     "dulm: Parse error in 'CONF', line 2: '127.0.0.0/8' can match no IPv4 address "
                     "(use *, 10.1.*, *.17 or 10.1.2.3). Aborting.\n"},
        EarlyRefusal{"LongLine", {}, true, "user a access full\n#\nallow " + std::string(1100, '1') + "\n",
                     "dulm: Parse error in 'CONF', line 3: Line too long. Aborting.\n"},
        EarlyRefusal{"CrLfLineEnds", {}, true, "user a access full\r\n",
                     "dulm: Parse error in 'CONF', line 1: 'full\\r' is no valid access type. Aborting.\n"},
        EarlyRefusal{"FolderAsFile", {"-f", "/"}, false, "",
                     "dulm: Parse error in '/', line 0: Could not open file '/'. Aborting.\n"},
        EarlyRefusal{"ValueStraightAfterLetter", {"-c25"}, true, "user a access full\n",
                     "dulm: `-c' option only valid between 1 and 20.\n"},
        EarlyRefusal{"OptionWithoutValue", {"-c"}, true, "user a access full\n",
                     "dulm: `-c' option only valid between 1 and 20.\n"},
        EarlyRefusal{"NotAnOption", {"now"}, true, "user a access full\n",
                     "dulm: invalid command line option 'now'.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
