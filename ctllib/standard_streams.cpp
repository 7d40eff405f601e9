#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// Opens the null device on descriptor `fd` when it is missing.
void OpenWhenMissing(int fd, int mode)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int opened = open("/dev/null", mode);
    // With the lower numbers open, open() gives `fd` itself.
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

}  // namespace

void ctl_prepare_standard_streams()
{
    OpenWhenMissing(STDIN_FILENO, O_WRONLY);
    OpenWhenMissing(STDOUT_FILENO, O_RDONLY);
    OpenWhenMissing(STDERR_FILENO, O_RDONLY);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
