// ostrel and dulm with a standard output that cannot take their text (a full
// disk, as /dev/full is, or a closed output): the run fails and says why on
// standard error, so that a script never takes a lost table for a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sim_mount.h"

#if !defined(OSTREL_PATH) || !defined(DULM_PATH)
#error "OSTREL_PATH and DULM_PATH must name the programs"
#endif

namespace {

struct Ended {
    int exitCode = -1;  // -1: not run, or ended by a signal
    std::string err;
};

// Runs the program with the arguments, its standard output on `output`
// (closed when null) and its standard error collected.
Ended RunWithOutput(const std::vector<std::string>& args, const char* output, const std::string& procRoot)
{
    Ended ended;
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0)
        return ended;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = output ? open(output, O_WRONLY) : -1;
        if (in < 0 || dup2(in, 0) < 0 || dup2(errPipe[1], 2) < 0 || (output && (out < 0 || dup2(out, 1) < 0)))
            _exit(126);
        if (!output)
            close(1);
        if (setenv("KZMH_PROC_ROOT", procRoot.c_str(), 1) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    char buf[4096];
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        ended.err.append(buf, static_cast<size_t>(n));
    }
    close(errPipe[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ended.exitCode = WEXITSTATUS(status);
    return ended;
}

TEST(LostOutput, TheRunFailsAndSaysWhy)
{
    SimMount sim;
    ASSERT_TRUE(sim.ok());
    const std::string full = "ERROR: Could not write the output: No space left on device\n";
    const std::string closed = "ERROR: Could not write the output: Bad file descriptor\n";
    const struct {
        std::vector<std::string> args;
        const char* output;
        int exitCode;
        std::string err;
    } cases[] = {
        {{OSTREL_PATH, "-s"}, "/dev/full", 1, full},
        {{OSTREL_PATH, "-s"}, nullptr, 1, closed},
        {{OSTREL_PATH, "-h"}, "/dev/full", 1, full},
        {{OSTREL_PATH, "-s"}, "/dev/null", 0, ""},  // the text taken: a success stays one
        {{DULM_PATH, "-h"}, "/dev/full", 1, full},
        {{DULM_PATH, "-v"}, "/dev/full", 1, full},
        {{DULM_PATH, "-v"}, nullptr, 1, closed},
        {{DULM_PATH, "-v"}, "/dev/null", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " > " + (c.output ? c.output : "(closed)"));
        const Ended ended = RunWithOutput(c.args, c.output, sim.root());
        EXPECT_EQ(ended.exitCode, c.exitCode);
        EXPECT_EQ(ended.err, c.err);
    }
}

}  // namespace
