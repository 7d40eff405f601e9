// Event watching of the real detached dulm: events injected into the
// emulator, the system-log records, and the external command, a script that
// writes its arguments (NUL-separated) and its user id to a file of its own.
#include <gtest/gtest.h>

#include <crypt.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "daemon_sandbox.h"
#include "driver_record.h"
#include "gated_commands.h"
#include "wait_until.h"
#include "sim_mount.h"
#include "sim_record.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string disabledText = "       External program will not be executed, when controller events occur.";

// One run of the command: its arguments and the user id it ran with.
struct CommandRun {
    std::vector<std::string> args;
    std::string uid;
};

// Another program's hold of controller 0's file, which carries every event
// read: while it lasts, the service reads no event, and events raised
// meanwhile wait in the store.
class FileHold {
public:
    explicit FileHold(const SimMount& sim) : path_(sim.root() + "/kzmh/0")
    {
        fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        // The service holds the lock for one request at a time: a lock that
        // does not come within the bound fails the test rather than hang it.
        if (fd_ >= 0 && !kzmtest::waitUntil([&] { return flock(fd_, LOCK_EX | LOCK_NB) == 0; })) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FileHold()
    {
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
            close(fd_);
        }
    }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Clears the event store (request code 254) as the holder, past the lock.
    bool clearEvents() const { return eventRequest(254); }
    // Takes the next new event (request code 2) as the holder, as another
    // reader of new events does: the service never gets it.
    bool takeNewEvent() const { return eventRequest(2); }

private:
    // Writes an event request with `code`; its answer is left unread.
    bool eventRequest(uint32_t code) const
    {
        uint8_t record[DRV_RECORD_SIZE] = {};
        drvPutHeader(record, DRVREQ_EVENT, 0, 0);
        wire::put32(record, DRV_CODE_AREA, code);
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
        if (fd >= 0)
            close(fd);
        return written;
    }

    std::string path_;
    int fd_ = -1;
};

// Raises events FIRST to FIRST + count - 1 (their numbers) on controller 0,
// in writes of a few hundred lines.
bool raiseNumbered(const SimMount& sim, int first, int count)
{
    std::string lines;
    for (int n = first; n < first + count; ++n) {
        lines += "event 0 1 9 " + std::to_string(n) + " 2 -\n";
        if ((n - first) % 200 == 199 || n == first + count - 1) {
            if (!sim.control(lines))
                return false;
            lines.clear();
        }
    }
    return true;
}

struct EventService : ::testing::Test {
    SimMount sim;
    DaemonSandbox box;
    std::string outDir, script;

    EventService() { box.procRoot = sim.root(); }

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        // The executeuser must reach the script and write its results.
        ASSERT_EQ(chmod(box.path("").c_str(), 0755), 0);
        outDir = box.path("out");
        ASSERT_EQ(mkdir(outDir.c_str(), 0777), 0);
        ASSERT_EQ(chmod(outDir.c_str(), 0777), 0);
        script = box.path("record.sh");
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=$(mktemp " << outDir << "/run.XXXXXX) || exit 2\n"
                                 "{ printf '%s\\0' \"$@\"; id -u; } > \"$out\"\n"
                                 "mv \"$out\" \"$out.done\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }

    // A failed test shows what the service logged.
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "The service's records:\n" << recordsText(box.records());
    }

    // The configuration: a user, the execute line (script and arguments) and more lines.
    void configure(const std::string& arguments, const std::string& more = "executeuser admin\n")
    {
        box.config = "user admin access full\n" + more + "execute " + script + " " + arguments + "\n";
    }

    void start(const std::vector<std::string>& args)
    {
        ASSERT_TRUE(box.start(args));
        ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
        ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
    }

    // The finished runs, once there are at least n (or the bound has passed);
    // n = 0 looks once.
    std::vector<CommandRun> runs(size_t n = 0, std::chrono::milliseconds bound = 10s)
    {
        std::vector<CommandRun> out;
        // The caller checks the runs it gets.
        static_cast<void>(kzmtest::waitUntil(
            [&] {
                out.clear();
                for (const auto& e : std::filesystem::directory_iterator(outDir)) {
                    if (e.path().extension() != ".done")
                        continue;
                    std::string all = readFile(e.path());
                    CommandRun r;
                    size_t start = 0;
                    for (size_t at; (at = all.find('\0', start)) != std::string::npos; start = at + 1)
                        r.args.push_back(all.substr(start, at - start));
                    r.uid = all.substr(start);
                    if (!r.uid.empty() && r.uid.back() == '\n')
                        r.uid.pop_back();
                    out.push_back(r);
                }
                if (out.size() >= n)
                    return true;
                box.records();  // keeps the log listener's small queue from filling
                return false;
            },
            static_cast<int>(bound.count())));
        return out;
    }

    // Records whose text begins with the prefix.
    std::vector<LogRecord> recordsStarting(const std::string& prefix)
    {
        std::vector<LogRecord> out;
        for (const auto& r : box.records())
            if (r.text.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }

    // Waits until `holds()`, reading the log records meanwhile: a service
    // whose records the listener does not take waits in its log calls.
    template <class Condition>
    bool waitReading(Condition holds, std::chrono::milliseconds bound = 20s)
    {
        return kzmtest::waitUntil([&] { return box.records(), holds(); }, static_cast<int>(bound.count()));
    }

    // Reads of new events (event requests of code 2) the emulator served;
    // the reads by handle that place an event are not among them.
    int eventRequests()
    {
        int n = 0;
        for (const auto& line : sim.log())
            if (const auto r = SimRecord::parse(line); r && r->code == "0x4A08")
                n += wordAt(r->bytes(DRV_CODE_AREA, 4), 0) == 2;
        return n;
    }

    // Waits until the event thread reads new events again after the event it
    // received last: the reads by handle that place that event, which come
    // after its records, are done.
    bool waitPlaced()
    {
        const int reads = eventRequests();
        return waitReading([&] { return eventRequests() > reads; });
    }
};

// Texts, one event each, as the command sees them through %E.
TEST_F(EventService, TextsReachTheCommandAsTheExecuteUser)
{
    configure("%N %E");
    start({"-l", "3", "-i", "1"});
    const std::string long256(256, 'z');
    const std::map<std::string, std::pair<std::string, std::string>> events = {
        // number: control line, expected text
        {"21", {"event 1 1 9 21 2 0300", "Adapter 1, Array Drive 3: drive rebuild finished successfully"}},
        {"56", {"event 1 1 9 56 2 feffffff", "Adapter 1, Host Drive 4294967294 created"}},
        {"34", {"event 1 1 9 34 0 001000000203",
                "Adapter 1, Fault bus 2, ID 3: insufficient disk capacity (4096 MB required)"}},
        {"72", {"event 1 1 9 72 1 00000000010203", "Adapter 1, SCSI channel 1, ID 2, LUN 3: reassigning block"}},
        {"76", {"event 1 1 11 76 1 07000000", "Adapter 1, service 11, async. status 76/7 unknown"}},
        {"75", {"event 1 1 9 75 1 -", "Adapter 1, Async. status 75 unknown"}},
        {"200", {"event 1 1 9 200 1 none Battery low", "Adapter 1, Battery low"}},
        {"201", {"event 1 1 9 201 1 none " + long256, "Adapter 1, " + std::string(244, 'z')}},
    };
    for (const auto& [number, e] : events)
        ASSERT_TRUE(sim.control(e.first)) << e.first;
    const auto done = runs(events.size());
    ASSERT_EQ(done.size(), events.size());
    for (const CommandRun& r : done) {
        ASSERT_EQ(r.args.size(), 2u);
        SCOPED_TRACE(r.args[0]);
        ASSERT_TRUE(events.count(r.args[0]));
        EXPECT_EQ(r.args[1], events.at(r.args[0]).second);
        EXPECT_EQ(r.uid, "1000");
    }
    EXPECT_TRUE(box.waitForRecord("Received event # 201"));
    EXPECT_TRUE(box.waitForRecord("External command (user 'admin') returned 0"));
    EXPECT_EQ(recordsStarting("Received event # ").size(), events.size());
    for (const auto& r : recordsStarting("Received event # "))
        EXPECT_EQ(r.severity, LOG_INFO_SEVERITY);
}

// Exit code 1 is logged as the shell's wait status; level 1 keeps the other records back.
TEST_F(EventService, FailingCommandIsLoggedWithItsWaitStatus)
{
    configure("%N && false");
    start({"-l", "1", "-i", "1"});
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300\nevent 0 1 9 22 2 0300"));
    const auto done = runs(2);
    ASSERT_EQ(done.size(), 2u);
    for (const CommandRun& r : done)
        EXPECT_EQ(r.uid, "1000");
    const std::string failed = "Error(?): External command (user 'admin') returned 256";
    ASSERT_TRUE(kzmtest::waitUntil([&] { return recordsStarting(failed).size() >= 2; })) << "two records: " << failed;
    const auto records = recordsStarting(failed);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].severity, LOG_ERR_SEVERITY);
    EXPECT_TRUE(recordsStarting("Received event").empty());
    EXPECT_TRUE(recordsStarting("External command").empty());
}

// Without an executeuser the command runs as the super-user, after a warning;
// no event text runs as a command, whatever quotes the execute line puts around it.
TEST_F(EventService, EventTextsNeverRunAsCommands)
{
    configure("%E \"%E\" '%E' x%Ey %", "");
    start({"-l", "3", "-i", "1"});
    const std::string superUser =
        "WARNING: External command line will be executed with super user rights. Are you sure??";
    ASSERT_TRUE(box.waitForRecord(superUser));
    std::vector<LogRecord> warning = recordsStarting(superUser);
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].severity, LOG_WARNING_SEVERITY);
    const std::string text = "it's \"q\" $(touch " + outDir + "/p1) `touch " + outDir + "/p2` ; touch " +
                             outDir + "/p3 \\ $HOME end";
    ASSERT_TRUE(sim.control("event 0 1 9 40 1 none " + text));
    const auto done = runs(1);
    ASSERT_EQ(done.size(), 1u);
    const std::string e = "Adapter 0, " + text;
    EXPECT_EQ(done[0].args, (std::vector<std::string>{e, e, e, "x" + e + "y", "%"}));
    EXPECT_EQ(done[0].uid, "0");
    for (const char* canary : {"/p1", "/p2", "/p3"})
        EXPECT_FALSE(std::filesystem::exists(outDir + canary)) << canary;
}

// Several long texts pass the 2048-character limit: they share the room,
// each still closed in its quotes, and the line's own last word arrives.
TEST_F(EventService, LongExpansionsShareTheLimit)
{
    std::string arguments;
    for (int i = 0; i < 10; ++i)
        arguments += "\"%E\" ";
    configure(arguments + "end", "");
    start({"-i", "1"});
    ASSERT_TRUE(sim.control("event 0 1 9 40 1 none " + std::string(256, 'a')));
    const auto done = runs(1);
    ASSERT_EQ(done.size(), 1u);
    const std::string e = "Adapter 0, " + std::string(244, 'a');
    const auto& args = done[0].args;
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args.back(), "end");
    size_t length = script.size() + std::strlen(" end\n");
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        EXPECT_EQ(e.compare(0, args[i].size(), args[i]), 0) << "a cut text";
        EXPECT_LE(args[i].size(), args[0].size());
        EXPECT_GE(args[i].size() + 1, args[0].size());
        length += 3 + args[i].size();  // blank and two quotes
    }
    EXPECT_LT(args[0].size(), e.size());
    EXPECT_EQ(length, 2048u);
}

// A line whose command would read the text again as code stops the start
// with the configuration's parse error, which shows the safe form.
TEST_F(EventService, TextReadAsCodeStopsTheStart)
{
    box.config = "user admin access full\nexecute sh -c \"" + script + " %E\"\n";
    ASSERT_TRUE(box.start({"-i", "1"}));
    EXPECT_EQ(box.foregroundExit(), 1);
    EXPECT_EQ(box.standardError(), "dulm: Parse error in '" + box.path("dulm.conf") +
                                       "', line 2: %E is read as code by sh; pass it as a parameter: "
                                       "sh -c 'notify \"$1\"' sh %E. Aborting.\n");
    EXPECT_EQ(box.serviceExit(), -1);  // nothing was detached
    EXPECT_TRUE(runs().empty());
}

// The safe form passes the text to the inner shell's code as a parameter;
// values next to a $NAME or a redirection stay pieces of their own.
TEST_F(EventService, SafeFormCarriesTheTextAsData)
{
    box.config = "user admin access full\nexecuteuser admin\n"
                 "execute X=pre; sh -c 'exec " + script + " \"$@\"' sh %E \"$X%E\" $X%C %C>/dev/null\n";
    start({"-i", "1"});
    const std::string text = "it's \"q\" $(touch " + outDir + "/p1) `touch " + outDir + "/p2` ; touch " +
                             outDir + "/p3 \\ end";
    ASSERT_TRUE(sim.control("event 0 1 9 40 1 none " + text));
    const auto done = runs(1);
    ASSERT_EQ(done.size(), 1u);
    const std::string e = "Adapter 0, " + text;
    EXPECT_EQ(done[0].args, (std::vector<std::string>{e, "pre" + e, "pre0", "0"}));
    EXPECT_EQ(done[0].uid, "1000");
    for (const char* canary : {"/p1", "/p2", "/p3"})
        EXPECT_FALSE(std::filesystem::exists(outDir + canary)) << canary;
}

// Driver, synchronous and test events get no record and no command; the
// burst before the asynchronous event is read without a pause, a test event
// sends the thread to sleep: event 22 waits until the service has ended.
TEST_F(EventService, OnlyAsynchronousEventsAreHandled)
{
    configure("%N");
    ASSERT_TRUE(sim.control("event 0 2 14 0 0 -\n"
                            "event 0 4 0 65533 0 -\n"
                            "event 0 1 9 21 2 0300\n"
                            "event 0 3 0 0 0 -\n"
                            "event 0 1 9 22 2 0300"));
    start({"-l", "3", "-i", "30"});
    ASSERT_TRUE(box.waitForRecord("Received event # 21", 15s));
    const auto done = runs(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].args, std::vector<std::string>{"21"});
    // The fourth read takes the test event; then the thread sleeps.
    ASSERT_TRUE(kzmtest::waitUntil([&] { return eventRequests() >= 4; })) << "four event reads";
    ASSERT_EQ(eventRequests(), 4);
    // The sleep ends soon after the stop signal, without reading again.
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(4s), 0);
    EXPECT_TRUE(box.waitForRecord("Shutdown."));
    EXPECT_EQ(recordsStarting("Received event # ").size(), 1u);
    EXPECT_EQ(eventRequests(), 4);
    EXPECT_EQ(runs().size(), 1u);
}

// With nothing waiting the thread reads once per polling interval, here the
// shortest, one second: this test is about time, so it measures the gaps
// between the reads the emulator serves. A look at the emulator's log
// places each read after the start of the last look that missed it and
// before the end of the first look that saw it; a late look widens that
// span and never narrows it, so that the bounds hold on a loaded machine
// too: the longest gap the spans allow is at least the interval (the
// service's own pause comes between two reads), the shortest one no more
// than three intervals.
TEST_F(EventService, IdleServiceReadsOnceEveryPollingInterval)
{
    configure("%N");
    start({"-i", "1"});
    struct Span {
        Clock::time_point after, before;
    };
    std::vector<Span> spans;  // the reads after the first look's, oldest first
    int before = -1;          // the reads the first look saw
    Clock::time_point lastLook;
    ASSERT_TRUE(kzmtest::waitUntil([&] {
        const auto look = Clock::now();
        const int n = eventRequests();
        const auto seen = Clock::now();
        if (before < 0)
            before = n;
        while (before + static_cast<int>(spans.size()) < n)
            spans.push_back({lastLook, seen});
        lastLook = look;
        return spans.size() >= 3;
    })) << spans.size() << " reads seen after the first look";
    for (size_t i = 1; i < spans.size(); ++i) {
        EXPECT_GE(spans[i].before - spans[i - 1].after, 1s) << "gap " << i << " at its longest";
        EXPECT_LE(spans[i].after - spans[i - 1].before, 3s) << "gap " << i << " at its shortest";
    }
}

// A user id the kernel refuses: one failure, then no command for later events.
TEST_F(EventService, FailedUserSwitchDisablesCommands)
{
    box.passwd += "ghost:x:4294967295:1000::/:/bin/sh\n";
    configure("%N", "executeuser ghost\n");
    start({"-l", "3", "-i", "1"});
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300"));
    ASSERT_TRUE(box.waitForRecord("Error: Setuid -1 (ghost) failed.")) << box.standardError();
    ASSERT_TRUE(box.waitForRecord(disabledText));
    ASSERT_TRUE(sim.control("event 0 1 9 22 2 0300"));
    ASSERT_TRUE(box.waitForRecord("Received event # 22"));
    // A command for event 22 would log before the service has ended.
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(), 0);
    EXPECT_TRUE(box.waitForRecord("Shutdown."));
    EXPECT_EQ(recordsStarting("Error: Setuid").size(), 1u);
    EXPECT_EQ(recordsStarting("Error: Setuid")[0].severity, LOG_ERR_SEVERITY);
    EXPECT_TRUE(runs().empty());
}

// A failed event read is logged once for each run of failures; watching
// goes on, reading works again, and later events reach the command.
// Consoles are served all along.
TEST_F(EventService, FailedReadsAreLoggedOnceAndWatchingGoesOn)
{
    crypt_data data{};
    box.shadow = std::string("root:*:19000:0:99999:7:::\nadmin:") + crypt_r("secret", "$6$testsalt$", &data) +
                 ":19000::::::\n";
    configure("%N");
    const std::string failed = "Error: cannot access RAID controller events.";
    const std::string again = "RAID controller events can be read again.";
    ASSERT_TRUE(sim.control("eventfail 1"));
    start({"-l", "3", "-i", "1"});
    ASSERT_TRUE(box.waitForRecord(failed));
    ASSERT_TRUE(sim.control("event 0 1 9 21 2 0300"));
    ASSERT_TRUE(box.waitForRecord(again)) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Received event # 21"));
    // Several failures in a row: one record, then the pending event.
    ASSERT_TRUE(sim.control("eventfail 3\nevent 0 1 9 22 2 0300"));
    ASSERT_TRUE(box.waitForRecord("Received event # 22"));
    const auto done = runs(2);
    ASSERT_EQ(done.size(), 2u);
    std::vector<std::string> numbers = {done[0].args.at(0), done[1].args.at(0)};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"21", "22"}));
    const auto failures = recordsStarting(failed);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].severity, LOG_ERR_SEVERITY);
    const auto recoveries = recordsStarting(again);
    ASSERT_EQ(recoveries.size(), 2u);
    EXPECT_EQ(recoveries[0].severity, LOG_INFO_SEVERITY);
    // Each failure comes before its recovery, and the events after them.
    std::vector<std::string> order;
    for (const auto& r : box.records())
        if (r.text == failed || r.text == again || r.text.rfind("Received event # ", 0) == 0)
            order.push_back(r.text);
    EXPECT_EQ(order, (std::vector<std::string>{failed, again, "Received event # 21", failed, again,
                                               "Received event # 22"}));

    // A login on the remote console port.
    int fd = box.connectFrom("127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string user = "admin", pw = "secret";
    std::vector<uint8_t> p(57 + user.size() + pw.size());
    wire::put16(p.data(), 0, static_cast<uint16_t>(p.size()));
    wire::put16(p.data(), 2, 0x564A);
    wire::put16(p.data(), 12, 0xFFFF);
    p[16] = static_cast<uint8_t>(user.size());
    p[17] = static_cast<uint8_t>(pw.size());
    p[24] = 32;
    std::memcpy(p.data() + 56, user.data(), user.size());
    std::memcpy(p.data() + 56 + user.size(), pw.data(), pw.size());
    ASSERT_EQ(send(fd, p.data(), p.size(), MSG_NOSIGNAL), static_cast<ssize_t>(p.size()));
    std::vector<uint8_t> reply(p.size());
    size_t got = 0;
    while (got < reply.size()) {
        pollfd w{fd, POLLIN, 0};
        ASSERT_GT(poll(&w, 1, 5000), 0);
        ssize_t n = recv(fd, reply.data() + got, reply.size() - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(wire::get16(reply.data(), 6), 0) << "login status";
    EXPECT_TRUE(box.waitForRecord("User admin logged in from 127.0.0.1."));
    close(fd);
}

// The record of events the service's reads never got.
std::string missedRecord(int n)
{
    return std::to_string(n) +
           " controller event(s) missed: the driver's event store may have overflowed or been cleared, or "
           "another program may have read them.";
}

const std::string fullStoreRecord = "The driver's event store was full: older controller events may have been missed.";

// Events the service's reads never got are logged with their count, from
// the first event read, though events came one at a time: 100 that dropped
// out of the store (1,100 raised while the service could not read), then
// three that a clear removed before the service read them, told by the one
// event that came after the clear.
TEST_F(EventService, MissedEventsAreLoggedWithTheirCount)
{
    box.config = "user admin access full\ntarget 127.0.0.2\n";
    start({"-i", "1", "-l", "3"});
    for (int n : {1, 2}) {
        ASSERT_TRUE(raiseNumbered(sim, n, 1));
        ASSERT_TRUE(box.waitForRecord("Received event # " + std::to_string(n)));
    }
    ASSERT_TRUE(waitPlaced()) << "event 2 placed before the file is held";
    {
        FileHold hold(sim);
        ASSERT_TRUE(hold.ok());
        ASSERT_TRUE(raiseNumbered(sim, 100, 1100));
    }
    ASSERT_TRUE(box.waitForRecord(missedRecord(100))) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Received event # 1199", std::chrono::seconds(60))) << "the thousand kept, read";
    ASSERT_TRUE(waitPlaced()) << "event 1199 placed before the file is held";
    {
        FileHold hold(sim);
        ASSERT_TRUE(hold.ok());
        ASSERT_TRUE(raiseNumbered(sim, 2000, 3));
        ASSERT_TRUE(hold.clearEvents());
        ASSERT_TRUE(raiseNumbered(sim, 3000, 1));
    }
    ASSERT_TRUE(box.waitForRecord(missedRecord(3)));
    ASSERT_TRUE(box.waitForRecord("Received event # 3000"));
    std::vector<std::string> texts;
    for (const LogRecord& r : box.records())
        if (r.text.find(" controller event(s) missed") != std::string::npos || r.text == fullStoreRecord) {
            texts.push_back(r.text);
            EXPECT_EQ(LOG_WARNING_SEVERITY, r.severity);
        }
    EXPECT_EQ((std::vector<std::string>{missedRecord(100), missedRecord(3)}), texts);
    EXPECT_EQ(2u + 1000 + 1, recordsStarting("Received event # ").size());
}

// A fresh service on an empty store, whose first events come 1,200 at once:
// where its reads stood before them cannot be told, so no count is, but the
// full store is said, once, and the thousand kept are read.
TEST_F(EventService, AFullStoreIsSaidWhereNoCountCanBeTold)
{
    box.config = "user admin access full\ntarget 127.0.0.2\n";
    start({"-i", "1", "-l", "3"});
    {
        FileHold hold(sim);
        ASSERT_TRUE(hold.ok());
        ASSERT_TRUE(raiseNumbered(sim, 0, 1200));
    }
    ASSERT_TRUE(box.waitForRecord("Received event # 1199", std::chrono::seconds(60))) << "the thousand kept, read";
    std::vector<LogRecord> said;
    for (const LogRecord& r : box.records())
        if (r.text.find(" controller event(s) missed") != std::string::npos || r.text == fullStoreRecord)
            said.push_back(r);
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ(fullStoreRecord, said[0].text);
    EXPECT_EQ(LOG_WARNING_SEVERITY, said[0].severity);
    EXPECT_EQ(1000u, recordsStarting("Received event # ").size());
    EXPECT_EQ("Received event # 200", recordsStarting("Received event # ").front().text);
}

// One event raised again and again within a second, as a controller
// repeats a fault: records alike to the byte, which the reads by handle
// cannot tell apart. A fresh service polling without pause reads 1,300 of
// them and logs none as missed; two events that another reader then takes
// are counted as 2. The copies come in writes of 1 to 16, read one by one
// and in bursts; each write follows the record of the last copy before it,
// which the service logs before it places that copy, so that copies often
// arrive while it places the newest one it read. The writes keep no pace
// of the clock: a write costs the emulator far more than a read.
TEST_F(EventService, EventsAlikeToTheByteAreNeverCountedAsMissed)
{
    box.config = "user admin access full\ntarget 127.0.0.2\n";
    start({"-i", "0", "-l", "3"});
    constexpr int copies = 1300;
    const std::string copy = "event 0 1 9 5 2 -\n";
    int sent = 0, copiesRead = 0;
    size_t seen = 0;  // the records taken
    // Takes the records as they come (a service whose records are not taken
    // waits in its log calls) until the service has logged every copy sent.
    // How long that takes follows the load: each wait is for the next record.
    const auto readAllSent = [&] {
        while (copiesRead < sent) {
            if (!box.waitForRecordsPast(seen))
                return false;
            for (const LogRecord& r : box.recordsFrom(seen)) {
                copiesRead += r.text == "Received event # 5";
                ++seen;
            }
        }
        return true;
    };
    for (int write = 0; sent < copies; ++write) {
        const int n = std::min(copies - sent, 1 + write * 7 % 16);  // 1, 8, 15, 6, ...: each size once in 16
        std::string lines;
        for (int i = 0; i < n; ++i)
            lines += copy;
        ASSERT_TRUE(sim.control(lines)) << "copies " << sent + 1 << " to " << sent + n;
        sent += n;
        ASSERT_TRUE(readAllSent()) << "nothing logged for the bound; " << copiesRead << " of " << sent
                                   << " copies read";
    }
    // After the copies: the fence the test waits for.
    ASSERT_TRUE(raiseNumbered(sim, 6, 1));
    const bool fenceRead = box.waitForRecord("Received event # 6");
    auto missedLines = [&] {
        std::string lines;
        for (const LogRecord& r : box.records())
            if (r.text.find(" controller event(s) missed") != std::string::npos)
                lines += r.text + "\n";
        return lines;
    };
    ASSERT_TRUE(fenceRead) << "the event after the copies read; missed:\n" << missedLines();
    EXPECT_EQ(static_cast<size_t>(copies), recordsStarting("Received event # 5").size())
        << "every copy read; missed:\n" << missedLines();
    EXPECT_EQ("", missedLines()) << "no copy counted as missed";

    {
        FileHold hold(sim);
        ASSERT_TRUE(hold.ok());
        ASSERT_TRUE(raiseNumbered(sim, 7, 2));
        ASSERT_TRUE(hold.takeNewEvent() && hold.takeNewEvent()) << "events 7 and 8 taken by another reader";
        ASSERT_TRUE(raiseNumbered(sim, 9, 1));
    }
    // The count follows the event's own records.
    EXPECT_TRUE(box.waitForRecord(missedRecord(2))) << "the two events another reader took, counted; missed:\n"
                                                    << missedLines();
    ASSERT_TRUE(box.waitForRecord("Received event # 9"));
    EXPECT_EQ(missedRecord(2) + "\n", missedLines()) << "no other count";
    EXPECT_TRUE(recordsStarting("Received event # 7").empty() && recordsStarting("Received event # 8").empty())
        << "the events another reader took never reach the service";
}

// A stop while another program holds the file that carries the event
// reads: the event thread's waiting read ends with the stop, and is no
// read error.
TEST_F(EventService, AStopBesideAHeldFileLogsNoReadError)
{
    box.config = "user admin access full\ntarget 127.0.0.2\n";
    start({"-i", "1"});
    const int pid = box.servicePid();
    ASSERT_GT(pid, 0);
    FileHold hold(sim);
    ASSERT_TRUE(hold.ok());
    ASSERT_TRUE(kzmtest::waitUntil([&] { return aRequestWaits(pid); })) << "the event thread waits for the file";
    ASSERT_TRUE(box.signalService(SIGTERM));
    EXPECT_EQ(box.serviceExit(), 0);
    ASSERT_TRUE(box.waitForRecord("Shutdown."));
    for (const LogRecord& r : box.records())
        EXPECT_NE(LOG_ERR_SEVERITY, r.severity) << r.text;
}

// A stop while two commands run: it waits for them, logs the result of the
// one that ends meanwhile, and names the one it no longer waits for.
TEST_F(EventService, StopWaitsForRunningCommandsAndNamesTheOnesItLeaves)
{
    const std::string waiting = box.path("waiting.sh");
    std::ofstream(waiting) << "#!/bin/sh\necho \"$1\" >> " << outDir << "/started.txt\n"
                           << "while [ ! -e " << outDir << "/go.$1 ]; do sleep 0.05; done\n";
    ASSERT_EQ(chmod(waiting.c_str(), 0755), 0);
    // Whatever the outcome, both commands end with the test.
    struct Release {
        std::string dir;
        ~Release()
        {
            for (const char* go : {"/go.1", "/go.2"})
                std::ofstream(dir + go).flush();
        }
    } release{outDir};
    box.config = "user admin access full\nexecute " + waiting + " %N\n";
    start({"-i", "1", "-l", "2"});
    const int service = box.servicePid();
    ASSERT_GT(service, 0);
    ASSERT_TRUE(sim.control("event 0 1 9 1 2 -\nevent 0 1 9 2 2 -"));
    ASSERT_TRUE(kzmtest::waitUntil([&] { return readFile(outDir + "/started.txt") == "1\n2\n"; }))
        << readFile(outDir + "/started.txt");
    ASSERT_TRUE(box.signalService(SIGTERM));
    ASSERT_TRUE(box.waitForRecord("Waiting up to 5 seconds for 2 external command(s) still running."));
    std::ofstream(outDir + "/go.1").flush();
    const std::string ended = "External command (user '') returned 0";
    const std::string leftRunning = "1 external command(s) still running at the stop, results not logged, for event # 2.";
    EXPECT_TRUE(box.waitForRecord(ended));
    EXPECT_TRUE(box.waitForRecord(leftRunning));
    ASSERT_TRUE(box.waitForRecord("Shutdown."));
    // The sandbox ends once the command left running has ended as well.
    std::ofstream(outDir + "/go.2").flush();
    ASSERT_NE(box.serviceExit(), -1);
    ASSERT_EQ(1u, box.reaped().count(service));
    EXPECT_EQ(0, exitCodeOf(box.reaped().at(service)));
    std::vector<std::string> order;
    for (const LogRecord& r : box.records())
        if (r.text == ended || r.text == leftRunning || r.text == "Shutdown.")
            order.push_back(r.text);
    EXPECT_EQ((std::vector<std::string>{ended, leftRunning, "Shutdown."}), order);
}

// 300 events whose commands wait at a gate: 16 run at once and no more, the
// others wait in the queue and start in the order of their events as the
// running ones end; the stop waits for the commands running, names those
// still running in one record, and counts those not started. The order of
// the starts is the service's own: it names the commands still running at
// the stop in the order it started them. Each command forks in a thread of
// its own, so that two shells may start out of that order on a loaded
// machine; the commands of the first 16 events wait at the gate, the next
// 16, which start as those end, at the later gate, where the stop finds them.
TEST_F(EventService, CommandsRunningAtOnceAreBounded)
{
    constexpr int runningMax = 16, events = 300;
    GatedCommands commands(outDir, runningMax + 1);
    ASSERT_TRUE(commands.shutGate());
    ASSERT_TRUE(commands.shutGate(1));
    box.config = "user admin access full\nexecute " + commands.script + " %N\n";
    start({"-i", "1", "-l", "3"});
    ASSERT_TRUE(raiseNumbered(sim, 1, events));
    ASSERT_TRUE(box.waitForRecord("Received event # " + std::to_string(events), 60s));
    ASSERT_TRUE(waitReading([&] { return commands.started().size() >= runningMax; }));
    // Two reads of the idle event thread later (a second apart), the starter
    // has had ten turns to start another.
    const int reads = eventRequests();
    ASSERT_TRUE(waitReading([&] { return eventRequests() >= reads + 2; }));
    std::vector<int> first = commands.started();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(numbersFrom(1, runningMax), first) << "the commands of the first 16 events started, and no other";

    // The gate open: the 16 commands end, and the next 16 in the queue start
    // and wait at the later gate, still two idle event reads later.
    commands.openGate();
    const auto waitingAtTheLaterGate = [&] {
        return commands.ended().size() == runningMax && commands.passed().size() == runningMax &&
               commands.started().size() == 2 * runningMax;
    };
    ASSERT_TRUE(waitReading(waitingAtTheLaterGate))
        << commands.ended().size() << " ended, " << commands.started().size() << " started";
    const int later = eventRequests();
    ASSERT_TRUE(waitReading([&] { return eventRequests() >= later + 2; }));
    ASSERT_TRUE(waitingAtTheLaterGate());
    ASSERT_TRUE(box.signalService(SIGTERM));
    ASSERT_TRUE(box.waitForRecord("Waiting up to 5 seconds for 16 external command(s) still running."));
    ASSERT_TRUE(box.waitForRecord("Shutdown.", 20s));
    commands.openGate(1);
    EXPECT_EQ(0, box.serviceExit());

    int most = 0;
    std::vector<int> started = commands.started(&most);
    EXPECT_EQ(runningMax, most) << "commands running at once";
    std::sort(started.begin(), started.end());
    EXPECT_EQ(numbersFrom(1, 2 * runningMax), started) << "the commands of the first 32 events started, none left out";
    std::string stillRunning;
    for (int n : numbersFrom(runningMax + 1, 2 * runningMax))
        stillRunning += (stillRunning.empty() ? "" : ", ") + std::to_string(n);
    const std::vector<std::string> expected = {
        "16 external command(s) still running at the stop, results not logged, for event # " + stillRunning + ".",
        std::to_string(events - 2 * runningMax) + " external command(s) not started: the service stops.",
    };
    std::vector<std::string> said;
    for (const LogRecord& r : box.records())
        if (r.text.find("at the stop") != std::string::npos || r.text.find("not started") != std::string::npos) {
            said.push_back(r.text);
            EXPECT_EQ(LOG_WARNING_SEVERITY, r.severity);
        }
    std::sort(said.begin(), said.end());
    EXPECT_EQ(expected, said) << "the commands still running named in the order they started: that of their events";
    EXPECT_EQ(static_cast<size_t>(runningMax), recordsStarting("External command (user '') returned 0").size());
}

// More commands than the queue holds: while 16 commands wait at the gate,
// no other starts, so the queue takes the next 1000 events' commands in
// order and every later one is dropped, each logged; the ones still
// waiting at the stop are counted, and every event read is accounted for:
// run, dropped or not started.
TEST_F(EventService, EveryCommandRunsOrIsLogged)
{
    GatedCommands commands(outDir);
    ASSERT_TRUE(commands.shutGate());
    box.config = "user admin access full\nexecute " + commands.script + " %N\n";
    start({"-i", "1", "-l", "3"});
    constexpr int total = 2500, runningMax = 16, queueLimit = 1000, kept = runningMax + queueLimit;
    // Three writes, as the driver's store holds 1000 events, each read
    // before the next; the second comes once 16 commands wait at the gate.
    for (const auto& [first, count] : {std::pair{1, 1000}, std::pair{1001, 1000}, std::pair{2001, 500}}) {
        {
            FileHold hold(sim);
            ASSERT_TRUE(hold.ok());
            ASSERT_TRUE(raiseNumbered(sim, first, count));
        }
        ASSERT_TRUE(box.waitForRecord("Received event # " + std::to_string(first + count - 1), 60s))
            << "the events up to " << first + count - 1 << " read";
        if (first == 1) {
            ASSERT_TRUE(waitReading([&] { return commands.started().size() >= runningMax; }))
                << commands.started().size() << " commands started, 16 expected at the gate";
        }
    }
    ASSERT_TRUE(box.waitForRecord("External command for event # " + std::to_string(total) +
                                  " dropped: 1000 commands are waiting to start."))
        << "the last event's command dropped";
    // The gate open, the queue drains at the paced rate until the stop.
    commands.openGate();
    ASSERT_TRUE(waitReading([&] { return commands.ended().size() >= runningMax; }))
        << commands.ended().size() << " of the 16 commands held at the gate ended";
    ASSERT_TRUE(box.signalService(SIGTERM));
    ASSERT_TRUE(box.waitForRecord("Shutdown."));  // the records read, so that the service can end
    EXPECT_EQ(box.serviceExit(), 0);

    const std::string droppedText = " dropped: 1000 commands are waiting to start.";
    const std::string notStartedText = " external command(s) not started: the service stops.";
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::vector<int> dropped;
    int notStarted = 0, left = 0;
    for (const LogRecord& r : box.records()) {
        if (endsWith(r.text, droppedText)) {
            int number = 0;
            ASSERT_EQ(1, std::sscanf(r.text.c_str(), "External command for event # %d", &number)) << r.text;
            dropped.push_back(number);
            EXPECT_EQ(LOG_WARNING_SEVERITY, r.severity) << r.text;
        } else if (endsWith(r.text, notStartedText)) {
            notStarted += std::stoi(r.text);
        } else if (r.text.find("still running at the stop") != std::string::npos) {
            ++left;
        }
    }
    std::vector<int> newest(total - kept);
    std::iota(newest.begin(), newest.end(), kept + 1);
    EXPECT_EQ(newest, dropped) << "the commands of the events after the first 1016 dropped, in order";
    std::vector<int> started = commands.started(), ended = commands.ended(), firstOnes(started.size());
    std::sort(started.begin(), started.end());
    std::sort(ended.begin(), ended.end());
    std::iota(firstOnes.begin(), firstOnes.end(), 1);
    EXPECT_EQ(firstOnes, started) << "the commands started are those of the first events";
    EXPECT_EQ(started, ended) << "every command started has ended by the stop";
    EXPECT_EQ(0, left) << "no command left running at the stop";
    EXPECT_GT(notStarted, 0) << "commands still waiting at the stop";
    EXPECT_EQ(total, static_cast<int>(started.size() + dropped.size()) + notStarted)
        << started.size() << " ran, " << dropped.size() << " dropped, " << notStarted << " not started";
}

// The service stopped while commands run, after the process ids have come
// round: a command's thread may then have an id an earlier thread of the
// service had, which the leak check of the sanitizers takes for that
// earlier thread, so that it never looks at the running thread's stack. The
// service ends with 0 all the same, without a leak report. The ids come
// round in a process namespace of the sandbox's own, whose limit of ids is
// 1,000: the service serves as many connections, one after another, each a
// thread, before the events come.
TEST_F(EventService, AStopWithCommandsRunningLeaksNothingOnceIdsComeRound)
{
    if (!pidLimitsPerNamespace())
        GTEST_SKIP() << "the kernel keeps no limit of process ids per namespace";
    constexpr int IDS = 1000;
    box.privatePids = true;
    box.pidLimit = IDS;
    const char* asan = std::getenv("ASAN_OPTIONS");
    box.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=1:log_path=" +
                              box.path("sanitizer"));
    GatedCommands commands(outDir);
    ASSERT_TRUE(commands.shutGate());
    box.config = "user admin access full\nexecuteuser admin\nexecute " + commands.script + " %N\n";
    start({"-i", "1", "-c", "20"});

    int served = 0;
    ASSERT_TRUE(box.inNetwork([&] {
        for (int tries = 0; served < IDS && tries < 2 * IDS; ++tries) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(11798);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && answersPacket(fd))
                ++served;  // a connection thread served it
            close(fd);
        }
    }));
    ASSERT_EQ(IDS, served);

    ASSERT_TRUE(raiseNumbered(sim, 1, 16));
    ASSERT_TRUE(waitReading([&] { return commands.started().size() == 16; }));
    ASSERT_TRUE(box.signalService(SIGTERM));
    ASSERT_TRUE(box.waitForRecord("Shutdown.", 20s));
    commands.openGate();
    ASSERT_NE(-1, box.serviceExit(20s));
    std::string reports;
    for (const auto& e : std::filesystem::directory_iterator(box.path("")))
        if (e.path().filename().string().rfind("sanitizer", 0) == 0)
            reports += readFile(e.path());
    EXPECT_EQ("", reports);
    int exits = 0;
    for (const auto& [pid, status] : box.reaped()) {
        exits += status != 0;
        EXPECT_EQ(0, exitCodeOf(status)) << "process " << pid;
    }
    EXPECT_EQ(0, exits);
}

}  // namespace
