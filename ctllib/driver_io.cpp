// File operations on the driver's files.
#include "driver_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::atomic<const std::atomic<int>*> busyGiveUp{nullptr};

// The end of the calling thread's grace (DrvGiveUpGrace); none by default.
thread_local std::chrono::steady_clock::time_point t_graceUntil{};

// True once the program no longer waits for a busy driver.
bool givingUp()
{
    const std::atomic<int>* flag = busyGiveUp.load();
    if (flag == nullptr || flag->load() == 0)
        return false;
    return std::chrono::steady_clock::now() >= t_graceUntil;
}

// Pause between two tries of a write the driver refused as busy.
void busyPause()
{
    timespec ts{0, 1000 * 1000};
    nanosleep(&ts, nullptr);
}

std::atomic<int> lockWaitMs{DRV_LOCK_WAIT_MS};

thread_local DrvWaitDeadline* innermostDeadline = nullptr;

// First and longest pause between two tries of a lock that another request
// holds: short ones while requests follow each other closely, so that a
// waiting program gets its turn between two of another's requests.
constexpr long LOCK_PAUSE_FIRST_NS = 20 * 1000;
constexpr long LOCK_PAUSE_MAX_NS = 1000 * 1000;

// When the waits of an exchange that starts now end: the thread's own
// deadline, else the lock wait from now.
std::chrono::steady_clock::time_point waitsEnd()
{
    const DrvWaitDeadline* own = DrvWaitDeadline::current();
    return own ? own->at() : std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs.load());
}

// True once an exchange waiting for the file's lock or for a busy driver
// gives up: the program stops waiting, or the waits' end has passed. The
// thread's deadline then notes that nothing was written.
bool waitEnds(std::chrono::steady_clock::time_point end)
{
    if (!givingUp() && std::chrono::steady_clock::now() < end)
        return false;
    if (DrvWaitDeadline* own = DrvWaitDeadline::current())
        own->noteBusyUnwritten();
    return true;
}

// Takes the exclusive lock of the file on the description `fd`. The kernel
// has no deadline for a waiting flock, so a held lock is tried again after
// a pause until `end` (or the program stops waiting): then CTLERR_ERRNO +
// EBUSY.
CtlResult lockFile(int fd, std::chrono::steady_clock::time_point end)
{
    long pauseNs = LOCK_PAUSE_FIRST_NS;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return CTL_OK;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return ctlErrno(errno);
        if (waitEnds(end))
            return ctlErrno(EBUSY);
        timespec ts{0, pauseNs};
        nanosleep(&ts, nullptr);
        pauseNs = std::min(pauseNs * 2, LOCK_PAUSE_MAX_NS);
    }
}

// Gives the lock back and closes the locked description. The lock goes
// explicitly: a process forked meanwhile holds a copy of the descriptor,
// which would otherwise keep the lock until that process closes it.
void unlockAndClose(int fd)
{
    flock(fd, LOCK_UN);
    close(fd);
}

}  // namespace

void drvSetLockWait(int ms) { lockWaitMs.store(ms > 0 ? ms : DRV_LOCK_WAIT_MS); }

void drvSetBusyGiveUp(const std::atomic<int>* flag) { busyGiveUp.store(flag); }

DrvWaitDeadline::DrvWaitDeadline(std::chrono::steady_clock::time_point at, GivenUp givenUp)
    : at_(at), givenUp_(givenUp), outer_(innermostDeadline)
{
    innermostDeadline = this;
}

DrvWaitDeadline::~DrvWaitDeadline() { innermostDeadline = outer_; }

DrvWaitDeadline* DrvWaitDeadline::current() { return innermostDeadline; }

DrvGiveUpGrace::DrvGiveUpGrace(std::chrono::steady_clock::time_point until) : previous_(t_graceUntil)
{
    t_graceUntil = until;
}

DrvGiveUpGrace::~DrvGiveUpGrace() { t_graceUntil = previous_; }

CtlResult drvOpenWrite(const char* path, DrvFiles& files)
{
    drvCloseFiles(files);
    files.writeFd = open(path, O_WRONLY | O_CLOEXEC);
    return files.writeFd < 0 ? ctlErrno(errno) : CTL_OK;
}

void drvCloseFiles(DrvFiles& files)
{
    if (files.writeFd >= 0)
        close(files.writeFd);
    if (files.readFd >= 0)
        close(files.readFd);
    files.writeFd = -1;
    files.readFd = -1;
}

CtlResult drvExchange(const char* path, const uint8_t* record, size_t recordSize, uint8_t* reply,
                      size_t replySize, size_t* got, DrvFiles* files)
{
    *got = 0;
    int fd = -1;
    if (files != nullptr && files->writeFd >= 0) {
        fd = files->writeFd;  // opened by the caller beforehand; closed here as usual
        files->writeFd = -1;
    } else {
        fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return ctlErrno(errno);
    }
    // The write file's own description carries the lock from before the
    // write until the reply has been read: one the process opened itself,
    // so that threads and forked processes exclude each other alike. The
    // wait for the lock and the wait for a busy driver share one end.
    const auto end = waitsEnd();
    CtlResult rc = lockFile(fd, end);
    if (rc != CTL_OK) {
        close(fd);
        return rc;
    }
    ssize_t n;
    while ((n = write(fd, record, recordSize)) < 0 && errno == EBUSY && !waitEnds(end))
        busyPause();  // the driver takes the record once it is free again
    if (n < 0 || static_cast<size_t>(n) != recordSize) {
        // A driver that took part of the record has not run it: the reply
        // there is an earlier request's.
        const int writeErr = n < 0 ? errno : EIO;
        unlockAndClose(fd);
        return ctlErrno(writeErr);
    }

    const int readFd = open(path, O_RDONLY | O_CLOEXEC);
    if (readFd < 0) {
        const int openErr = errno;
        unlockAndClose(fd);
        return ctlErrno(openErr);
    }
    n = read(readFd, reply, replySize);
    const int readErr = n < 0 ? errno : 0;
    unlockAndClose(fd);
    if (readErr != 0 || files == nullptr)
        close(readFd);
    else {
        if (files->readFd >= 0)
            close(files->readFd);  // one left from an earlier exchange
        files->readFd = readFd;  // the caller closes it when it suits it
    }
    if (readErr != 0)
        return ctlErrno(readErr);
    *got = static_cast<size_t>(n);
    return CTL_OK;
}

CtlResult drvProbe(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ctlErrno(errno);
    close(fd);
    return CTL_OK;
}

CtlResult drvWriteText(const char* path, const char* text, size_t size)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return ctlErrno(errno);
    ssize_t n = write(fd, text, size);
    int err = n < 0 ? errno : (static_cast<size_t>(n) != size ? EIO : 0);  // part of a line is no line
    close(fd);
    return err != 0 ? ctlErrno(err) : CTL_OK;
}
