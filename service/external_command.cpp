#include "external_command.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "byte_order.h"
#include "command_line.h"
#include "events.h"
#include "net_socket.h"
#include "service_log.h"
#include "service_settings.h"
#include "threads.h"

namespace {

// The executeuser's account, found at start-up.
struct ExecAccount {
    bool found = false;
    uid_t uid = 0;
    gid_t gid = 0;
    char name[CONFIG_WORD_MAX + 1] = "";
} execAccount;

// Set for good when a command could not take the executeuser's ids.
std::atomic<bool> commandsDisabled{false};

const char* const disabledText = "       External program will not be executed, when controller events occur.";
const char* const shellPath = "/bin/sh";
constexpr int COMMAND_START_PAUSE_MS = 100;
constexpr int EXIT_NOT_STARTED = 127;  // as the shell reports a command it cannot start
// Commands waiting to start, at most: as many as the driver's event store holds.
constexpr size_t COMMAND_QUEUE_LIMIT = 1000;
// Commands running at once, at most: each keeps a thread, a shell and its
// command; the others wait in the queue. The event numbers of as many fit
// the one record in which the stop names those still running.
constexpr size_t COMMANDS_RUNNING_MAX = 16;
// How long a stop waits for the commands still running.
constexpr int COMMAND_STOP_WAIT_MS = 5000;

// A command that has been started and not yet waited for. The queue owns
// what it carries on the heap, not the command's thread: a thread the stop
// leaves running owns nothing when the process ends.
struct RunningCommand {
    int eventNumber = 0;
    bool abandoned = false;     // the stop no longer waits for it: its thread logs nothing
    std::string line;           // the expanded command line
    std::vector<gid_t> groups;  // the executeuser's groups, read by the command's thread
};

// A command of an event, expanded, waiting for its start.
struct WaitingCommand {
    std::string line;
    int eventNumber = 0;
};

// The commands of the events read, started in order at the paced rate by
// one thread of their own, so that neither the event thread nor the traps
// wait for the pacing; and the commands running, for the stop to wait for.
// Never destroyed: a command thread the stop no longer waits for may still
// end after the service has.
struct CommandQueue {
    std::mutex lock;
    std::condition_variable changed;  // a command queued or ended, or the stop
    std::deque<WaitingCommand> waiting;
    std::list<RunningCommand> running;
    bool stopping = false;
    bool starterRunning = false;
    ThreadId starter{};
};
CommandQueue& queue = *new CommandQueue;

// How one command went.
struct CommandOutcome {
    enum Kind { Ran, UserSwitchFailed, NotStarted } kind = NotStarted;
    int status = 0;  // the shell's wait status when it ran
};

// What the child reports through its pipe before it runs the shell.
enum class ChildFailure : char { UserSwitch = 1, Exec = 2 };

// The account's group list, read before the fork; false when it cannot be read.
bool read_groups(std::vector<gid_t>& groups)
{
    int n = 16;
    for (int attempt = 0; attempt < 8; ++attempt) {
        groups.resize(static_cast<size_t>(n));
        int got = n;
        if (getgrouplist(execAccount.name, execAccount.gid, groups.data(), &got) >= 0) {
            groups.resize(static_cast<size_t>(got));
            return true;
        }
        if (got <= n)
            n *= 2;
        else
            n = got;
    }
    return false;
}

// In the child, only async-signal-safe calls: the executeuser's groups, group
// id and user id, each checked. -1 when one of them fails.
int exec_set_user(const std::vector<gid_t>& groups)
{
    if (!execAccount.found)
        return 0;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(execAccount.gid) != 0 ||
        setuid(execAccount.uid) != 0)
        return -1;
    return 0;
}

// In the child: default stop signals, nothing blocked, the user switch, then the shell.
[[noreturn]] void run_child(const char* line, const std::vector<gid_t>& groups, int reportFd)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
    sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ChildFailure failure = ChildFailure::UserSwitch;
    if (exec_set_user(groups) == 0) {
        execl(shellPath, "sh", "-c", line, static_cast<char*>(nullptr));
        failure = ChildFailure::Exec;
    }
    ssize_t n = write(reportFd, &failure, 1);
    (void)n;  // the parent then sees the exit status alone
    _exit(EXIT_NOT_STARTED);
}

void log_user_switch_failure()
{
    log_error(1, "Error: Setuid %d (%s) failed.", static_cast<int>(execAccount.uid),
              log_safe(execAccount.name).c_str());
    log_error(1, "%s", disabledText);
}

// Runs one command and waits for it.
CommandOutcome run_command(RunningCommand& command)
{
    CommandOutcome outcome;
    if (execAccount.found && !read_groups(command.groups)) {
        outcome.kind = CommandOutcome::UserSwitchFailed;
        return outcome;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0)
        run_child(command.line.c_str(), command.groups, report[1]);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return outcome;
    }
    ChildFailure failure{};
    ssize_t got;
    while ((got = read(report[0], &failure, 1)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.kind = got == 1 && failure == ChildFailure::UserSwitch ? CommandOutcome::UserSwitchFailed
                                                                   : CommandOutcome::Ran;
    outcome.status = status;
    return outcome;
}

// Logs how the command went. A command's thread logs under the queue's
// lock, so that nothing is logged of a command the stop has given up on.
void log_outcome(const CommandOutcome& outcome)
{
    switch (outcome.kind) {
    case CommandOutcome::NotStarted:
        log_error(1, "Internal memory allocation error while preparing to execute command line");
        break;
    case CommandOutcome::UserSwitchFailed:
        if (!commandsDisabled.exchange(true))
            log_user_switch_failure();
        break;
    case CommandOutcome::Ran: {
        const std::string user = log_safe(execAccount.name);
        if (outcome.status != 0)
            log_error(1, "Error(?): External command (user '%s') returned %d", user.c_str(), outcome.status);
        else
            log_info(2, "External command (user '%s') returned 0", user.c_str());
        break;
    }
    }
}

// Body of the starter thread: starts the waiting commands in order, one
// every COMMAND_START_PAUSE_MS and no more than COMMANDS_RUNNING_MAX at
// once, until the stop.
void* start_commands(void*)
{
    std::unique_lock<std::mutex> hold(queue.lock);
    for (;;) {
        queue.changed.wait(hold, [] {
            return queue.stopping || (!queue.waiting.empty() && queue.running.size() < COMMANDS_RUNNING_MAX);
        });
        if (queue.stopping)
            return nullptr;
        WaitingCommand next = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        if (!commands_enabled())
            continue;  // a failed user switch has stopped every command
        RunningCommand& started = queue.running.emplace_back();
        started.eventNumber = next.eventNumber;
        started.line = std::move(next.line);
        ThreadId id{};
        if (thr_create(&id, ThreadSpec{0, exec_thread, &started}) != 0) {
            queue.running.pop_back();
            log_outcome(CommandOutcome{});
            continue;
        }
        queue.changed.wait_for(hold, std::chrono::milliseconds(COMMAND_START_PAUSE_MS),
                               [] { return queue.stopping; });
    }
}

// Stops the starter; the commands still waiting are not started, and said so.
void stop_starting()
{
    size_t notStarted = 0;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        if (!queue.starterRunning)
            return;
        queue.stopping = true;
        notStarted = queue.waiting.size();
        queue.waiting.clear();
        queue.changed.notify_all();
    }
    thr_join(queue.starter, 0, nullptr);
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.starterRunning = false;
    if (notStarted != 0)
        log_warning(1, "%zu external command(s) not started: the service stops.", notStarted);
}

// Waits a bounded time for the commands still running; those that do not
// end in time are named in one record and left to run.
void wait_for_running()
{
    std::unique_lock<std::mutex> hold(queue.lock);
    if (queue.running.empty())
        return;
    log_info(1, "Waiting up to %d seconds for %zu external command(s) still running.", COMMAND_STOP_WAIT_MS / 1000,
             queue.running.size());
    queue.changed.wait_for(hold, std::chrono::milliseconds(COMMAND_STOP_WAIT_MS),
                           [] { return queue.running.empty(); });
    if (queue.running.empty())
        return;
    std::string events;
    for (RunningCommand& r : queue.running) {
        r.abandoned = true;
        events += (events.empty() ? "" : ", ") + std::to_string(r.eventNumber);
    }
    log_warning(1, "%zu external command(s) still running at the stop, results not logged, for event # %s.",
                queue.running.size(), events.c_str());
}

}  // namespace

const char* severity_name(uint32_t severity)
{
    static const char* const names[] = {"informational", "warning", "critical"};
    return severity <= 2 ? names[2 - severity] : "warning";
}

int exec_init()
{
    if (sock_host_name(g_settings.localHostName, sizeof g_settings.localHostName) != 0)
        g_settings.localHostName[0] = '\0';
    execAccount = ExecAccount{};
    commandsDisabled.store(false);
    if (g_settings.executeUser[0]) {
        passwd pw{}, *found = nullptr;
        std::vector<char> strings(16384);
        if (getpwnam_r(g_settings.executeUser, &pw, strings.data(), strings.size(), &found) != 0 ||
            !found) {
            log_error(1, "Error: Cannot find user '%s' as execution user in user database.",
                      log_safe(g_settings.executeUser).c_str());
            log_error(1, "%s", disabledText);
            commandsDisabled.store(true);
            return -1;
        }
        execAccount.found = true;
        execAccount.uid = found->pw_uid;
        execAccount.gid = found->pw_gid;
        std::snprintf(execAccount.name, sizeof execAccount.name, "%s", found->pw_name);
    } else if (g_settings.executeLine[0]) {
        log_warning(1, "WARNING: External command line will be executed with super user rights. Are you sure??");
    }
    if (commands_enabled()) {
        std::lock_guard<std::mutex> hold(queue.lock);
        queue.stopping = false;
        queue.starterRunning = thr_create(&queue.starter, ThreadSpec{1, start_commands, nullptr}) == 0;
    }
    return 0;
}

int exec_exit()
{
    stop_starting();
    wait_for_running();
    return 0;
}

bool commands_enabled() { return g_settings.executeLine[0] != '\0' && !commandsDisabled.load(); }

int run_external_command(const EventRecord& event)
{
    // The standard 24-character date text, without its newline.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char timeText[32] = "";
    if (localtime_r(&now, &local) && asctime_r(&local, timeText))
        timeText[strcspn(timeText, "\n")] = '\0';
    CommandValues values;
    values.controller = wire::get16(event.data, 0);
    values.eventText = event_text();
    values.hostName = g_settings.localHostName;
    values.eventNumber = wire::get16(event.data, 4);
    values.severityName = severity_name(event.severity);
    values.timeText = timeText;
    WaitingCommand command;
    command.eventNumber = values.eventNumber;
    command.line.resize(COMMAND_LINE_MAX + 1);
    command.line.resize(expand_execute_line(g_settings.executeLine, values, command.line.data()));

    std::unique_lock<std::mutex> hold(queue.lock);
    if (!queue.starterRunning) {
        hold.unlock();
        log_outcome(CommandOutcome{});  // no thread could be started for the commands
        return -1;
    }
    if (queue.waiting.size() >= COMMAND_QUEUE_LIMIT) {
        hold.unlock();
        log_warning(1, "External command for event # %d dropped: %zu commands are waiting to start.",
                    command.eventNumber, COMMAND_QUEUE_LIMIT);
        return -1;
    }
    queue.waiting.push_back(std::move(command));
    queue.changed.notify_all();
    return 0;
}

void* exec_thread(void* arg)
{
    auto* command = static_cast<RunningCommand*>(arg);
    const CommandOutcome outcome = run_command(*command);
    std::lock_guard<std::mutex> hold(queue.lock);
    if (!command->abandoned)
        log_outcome(outcome);
    queue.running.remove_if([command](const RunningCommand& r) { return &r == command; });
    queue.changed.notify_all();
    return nullptr;
}
