/*
 * Forks ostrel with its standard output and error on two pipes, reads both through poll until they
 * close or a fixed deadline passes, then reaps the child. The constructor starts the child,
 * readSome appends what arrives to result_ and is driven by waitForErr and finish, and the
 * destructor kills and reaps a child still running. RunTool is construction followed by finish.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#ifndef OSTREL_PATH
#error "OSTREL_PATH must name the ostrel program"
#endif

namespace {

// Only a run that hangs meets the bound: a sanitized tool reading a large
// configuration through the emulator may need a minute on a loaded machine
// (1,024 devices of one channel take 8 seconds on an idle one), and CTest's
// own limit of 5 minutes stays above it, so a hung run still shows its output.
constexpr auto RUN_BOUND = std::chrono::seconds(240);

// Runs only in the forked child and never returns: it exits with 126 when any setup step fails and
// 127 when execv fails.
[[noreturn]] void ExecChild(const std::vector<std::string>& args, const std::string& procRoot, unsigned uid,
                            const std::vector<std::string>& env, const ToolSurroundings& surroundings, int outFd,
                            int errFd)
{
    const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The standard descriptors are set before surroundings.closed is applied, so a listed 0, 1 or
    // 2 really starts closed in ostrel.
    if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
        _exit(126);
    for (const int fd : surroundings.closed)
        close(fd);
    // Signals set to SIG_IGN stay ignored across execv, which is how the child starts ignoring
    // them.
    for (const int number : surroundings.ignored)
        if (signal(number, SIG_IGN) == SIG_ERR)
            _exit(126);
    if (setenv("KZMH_PROC_ROOT", procRoot.c_str(), 1) != 0)
        _exit(126);
    for (const std::string& word : env)
        if (putenv(const_cast<char*>(word.c_str())) != 0)
            _exit(126);
    // Groups are dropped and the gid set before setuid, because after setuid the process may no
    // longer change them.
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
        _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(OSTREL_PATH));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(OSTREL_PATH, argv.data());
    _exit(127);
}

}  // namespace

ToolChild::ToolChild(const std::vector<std::string>& args, const std::string& procRoot, unsigned uid,
                     const std::vector<std::string>& env, const ToolSurroundings& surroundings)
    : until_(std::chrono::steady_clock::now() + RUN_BOUND)
{
    int outPipe[2];
    int errPipe[2];
    // The pipes are close-on-exec; dup2 clears that flag on the copies, so ostrel keeps only
    // descriptors 1 and 2 of them.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0)
        ExecChild(args, procRoot, uid, env, surroundings, outPipe[1], errPipe[1]);
    // The parent drops the write ends so its reads meet end of file once the child closes its own.
    close(outPipe[1]);
    close(errPipe[1]);
    // After a failed pipe or fork, pid_ and fds_ stay -1: readSome returns false at once and
    // finish returns exitCode -1.
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return;
    }
    pid_ = pid;
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

ToolChild::~ToolChild()
{
    for (int& fd : fds_)
        if (fd >= 0)
            close(fd);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ToolChild::readSome()
{
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    std::string* sinks[2] = {&result_.out, &result_.err};
    if (fds_[0] < 0 && fds_[1] < 0)
        return false;
    for (;;) {
        // The time left is taken from the fixed until_ on every pass, so retries after EINTR never
        // extend the bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut_ = true;
            return false;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            // A poll error other than EINTR ends reading without counting as a timeout.
            timedOut_ = ready == 0;
            return false;
        }
        break;
    }
    for (int i = 0; i < 2; ++i) {
        if (fds_[i] < 0 || fds[i].revents == 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds_[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
    return true;
}

bool ToolChild::waitForErr(const std::string& text)
{
    while (result_.err.find(text) == std::string::npos)
        if (!readSome())
            return false;
    return true;
}

ToolResult ToolChild::finish()
{
    while (readSome()) {
    }
    if (pid_ <= 0)
        return result_;
    // After a timeout the child may still run; killing it first keeps waitpid from blocking.
    if (timedOut_)
        kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared so the destructor neither kills nor reaps this pid again.
    pid_ = -1;
    if (!timedOut_ && WIFEXITED(status))
        result_.exitCode = WEXITSTATUS(status);
    if (!timedOut_ && WIFSIGNALED(status))
        result_.signal = WTERMSIG(status);
    return result_;
}

void ToolChild::closeOutputs()
{
    for (int& fd : fds_)
        if (fd >= 0) {
            close(fd);
            // Set to -1 so readSome and the destructor skip the end.
            fd = -1;
        }
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& procRoot, unsigned uid)
{
    ToolChild child(args, procRoot, uid);
    return child.finish();
}
