// Writes that a file takes only part of: a request record or a mid-layer
// line cut short fails with EIO, never reads back as a reply. The file
// takes part because a file-size limit stops it (in a child process, so the
// limit binds no other test).
#include "ctl_errors.h"
#include "driver_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs `run` in a child whose files grow to `limit` bytes at most (a longer
// write takes what fits); the library code it returned, or 0xFFFFFFFF.
uint32_t WithFileLimit(rlim_t limit, const std::function<CtlResult()>& run)
{
    int ends[2];
    if (pipe(ends) != 0)
        return 0xFFFFFFFF;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const rlimit r{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN);  // the write comes back short instead
        CtlResult rc = setrlimit(RLIMIT_FSIZE, &r) == 0 ? run() : 0xFFFFFFFF;
        const bool sent = write(ends[1], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    CtlResult rc = 0xFFFFFFFF;
    if (pid < 0 || read(ends[0], &rc, sizeof rc) != static_cast<ssize_t>(sizeof rc))
        rc = 0xFFFFFFFF;
    close(ends[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return rc;
}

TEST(ShortWrite, FailsTheRequest)
{
    char path[] = "/tmp/ctllib-short-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::vector<uint8_t> record(528, 0x41);
    std::vector<uint8_t> reply(408);
    const std::string line = "scsi add-single-device 0 0 5 0";
    const struct {
        const char* what;
        rlim_t limit;
        std::function<CtlResult()> run;
        CtlResult expected;
    } cases[] = {
        {"record cut short", 100,
         [&] {
             size_t got = 0;
             return drvExchange(path, record.data(), record.size(), reply.data(), reply.size(), &got);
         },
         ctlErrno(EIO)},
        {"record taken whole", record.size(),
         [&] {
             size_t got = 0;
             return drvExchange(path, record.data(), record.size(), reply.data(), reply.size(), &got);
         },
         CTL_OK},
        {"mid-layer line cut short", 10, [&] { return drvWriteText(path, line.c_str(), line.size() + 1); },
         ctlErrno(EIO)},
        {"mid-layer line taken whole", line.size() + 1,
         [&] { return drvWriteText(path, line.c_str(), line.size() + 1); }, CTL_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, truncate(path, 0));
        EXPECT_EQ(WithFileLimit(c.limit, c.run), c.expected);
    }
    unlink(path);
}

}  // namespace
