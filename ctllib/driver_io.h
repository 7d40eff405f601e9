// One exchange with a driver file: write the record, then read the reply.
#pragma once

#include "ctl_errors.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The files of one exchange that its caller opens before it or closes after
// it, so that neither the open of the write file nor the close of the read
// file has to stand inside a section the caller holds around the exchange.
struct DrvFiles {
    int writeFd = -1;  // open for writing on the exchange's path, or -1; the exchange closes it
    int readFd = -1;   // the read file of a successful exchange, left open for the caller
};

// Opens `path` for writing into files.writeFd; CTLERR_ERRNO when it fails.
CtlResult drvOpenWrite(const char* path, DrvFiles& files);
// Closes whatever `files` still holds open.
void drvCloseFiles(DrvFiles& files);
// Opens `path` for writing (or takes files->writeFd), takes the file's
// exclusive flock on that description and writes the record, repeating while
// the driver answers EBUSY; then reopens the file for reading, reads the reply
// once, gives the lock back and closes the write file. So one controller file
// serves one request at a time, whichever process or thread sends it, and
// every reply read is the reply to the record written before it. The wait
// for another request's lock and the wait for a busy driver end together,
// at the thread's deadline or after the lock wait from the start of the
// exchange: then the exchange fails with CTLERR_ERRNO + EBUSY, having
// written nothing, as does a wait that the busy give-up flag ends.
// With `files`, a successful exchange leaves the read file open in
// files->readFd instead of closing it. `*got` receives the number of bytes
// read. CTLERR_ERRNO on a failed open, lock, write or read; a write that the
// driver took only part of fails with EIO.
CtlResult drvExchange(const char* path, const uint8_t* record, size_t recordSize, uint8_t* reply,
                      size_t replySize, size_t* got, DrvFiles* files = nullptr);
// From the moment `*flag` is non-zero, a write the driver refuses as busy is
// not tried again and a lock held by another request is not waited for: the
// exchange fails with CTLERR_ERRNO + EBUSY. A program that stops sets it, so
// that no thread of it waits on for a driver that stays busy. Null (the
// start) waits until the exchange's waits end.
void drvSetBusyGiveUp(const std::atomic<int>* flag);
// While it lives, the calling thread's exchanges go on waiting for a busy
// driver and for another request's lock until `until` (and no longer than
// the lock wait) although the give-up flag is set: a stopping program gives
// back what it holds within this grace, while its other threads give up.
class DrvGiveUpGrace {
public:
    explicit DrvGiveUpGrace(std::chrono::steady_clock::time_point until);
    ~DrvGiveUpGrace();
    DrvGiveUpGrace(const DrvGiveUpGrace&) = delete;
    DrvGiveUpGrace& operator=(const DrvGiveUpGrace&) = delete;

private:
    std::chrono::steady_clock::time_point previous_;
};
// How long an exchange waits for another request's lock on the file and
// for a busy driver, in all, in milliseconds: longer than the longest single
// exchange (the driver's own time-out for a command is 30 seconds).
constexpr int DRV_LOCK_WAIT_MS = 40 * 1000;
// Sets the lock wait of every later exchange (tests); 0 or less restores
// DRV_LOCK_WAIT_MS.
void drvSetLockWait(int ms);

// While it lives, the exchanges of the thread that made it wait for another
// request's lock on the file and for a busy driver until `at` instead of for
// the lock wait (a time already past: one try), so that a caller that
// answers within a time of its own (the service's remote requests) is
// answered busy by then. The innermost of nested deadlines holds. It notes
// whether an exchange gave up waiting: such an exchange wrote nothing.
class DrvWaitDeadline {
public:
    // What becomes of a request whose exchange gives up under the deadline.
    enum class GivenUp {
        Final,       // it has failed
        TriedAgain,  // its caller sends it again: its outcome is still open
    };
    explicit DrvWaitDeadline(std::chrono::steady_clock::time_point at, GivenUp givenUp = GivenUp::Final);
    ~DrvWaitDeadline();
    DrvWaitDeadline(const DrvWaitDeadline&) = delete;
    DrvWaitDeadline& operator=(const DrvWaitDeadline&) = delete;

    // The calling thread's innermost deadline, or nullptr.
    static DrvWaitDeadline* current();
    // When the waits end.
    std::chrono::steady_clock::time_point at() const { return at_; }
    // True when a request whose exchange gives up under this deadline is sent again afterwards.
    bool triedAgain() const { return givenUp_ == GivenUp::TriedAgain; }
    // True once an exchange under this deadline failed busy without writing.
    bool busyUnwritten() const { return busyUnwritten_; }
    // Notes an exchange that gave up on the lock or a busy driver (driver_io).
    void noteBusyUnwritten() { busyUnwritten_ = true; }

private:
    std::chrono::steady_clock::time_point at_;
    GivenUp givenUp_;
    bool busyUnwritten_ = false;
    DrvWaitDeadline* outer_;
};

// Opens `path` for reading and closes it again; CTLERR_ERRNO when it fails.
CtlResult drvProbe(const char* path);
// Writes `size` bytes to `path` in one write (the SCSI mid-layer's file);
// a write that took fewer fails with EIO.
CtlResult drvWriteText(const char* path, const char* text, size_t size);
