// Preloaded (LD_PRELOAD) into a program a test starts: holds the program
// right after one exact controller request has been answered, until the test
// lets it go. The request's file is closed (and its lock given back) before
// the hold, so other programs reach the controller meanwhile: a test holds
// a tool inside Maintenance Mode, between its read of the configuration and
// its change, and so on, and acts beside it at that exact point.
//
// KZM_HOLD_PROGRAM names the program to hold (the shells on the way and
// other programs the preload reaches are left alone); KZM_HOLD_DIR is a
// directory with the named pipe "go"; KZM_HOLD_KEY is the IOCTL key of the
// controller command to hold after (hex, "0x0C"), or KZM_HOLD_CODE the code
// of a driver request ("0x4A06"); KZM_HOLD_AFTER (default 1) says which of
// the matching requests: the Nth. With KZM_HOLD_OWNER=1 in place of a key
// or code, the program holds right after it has given up the Nth owner lock
// of a controller's configuration access (the one-byte lock at the start of
// the controller's file, ctllib/access_owner.h): the access is free then. At
// the hold the file "held" is created in the directory, then the program
// waits until the test writes a byte to "go". A program is held once.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The driver request record's fields the hold looks at, as the driver reads them.
constexpr size_t kRecordSize = 528;
constexpr uint32_t kMagic = 0xAFFE0004;
constexpr size_t kCodeAt = 4;
constexpr size_t kOpcodeAt = 20;
constexpr size_t kKeyAt = 24;
constexpr uint16_t kCommandCode = 0x4A00;
constexpr uint16_t kIoctlOpcode = 5;

using writeCall = ssize_t (*)(int, const void*, size_t);
using closeCall = int (*)(int);

std::atomic<int> g_markedFd{-1};  // the write file of the request to hold after
std::atomic<int> g_matches{0};
std::atomic<bool> g_held{false};

uint32_t get(const uint8_t* p, size_t at, size_t bytes)
{
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v |= uint32_t{p[at + i]} << (8 * i);
    return v;
}

// An environment number (decimal or 0x hex); `fallback` when it is not set.
long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

bool thisProgram()
{
    const char* program = std::getenv("KZM_HOLD_PROGRAM");
    return program && std::getenv("KZM_HOLD_DIR") && std::strcmp(program, program_invocation_short_name) == 0;
}

// True when the record written is the one to hold after.
bool matches(const void* buf, size_t size)
{
    if (g_held.load() || size < kRecordSize || !thisProgram())
        return false;
    const auto* p = static_cast<const uint8_t*>(buf);
    if (get(p, 0, 4) != kMagic)
        return false;
    const uint16_t code = static_cast<uint16_t>(get(p, kCodeAt, 2));
    const long wantCode = envNumber("KZM_HOLD_CODE", -1);
    const long wantKey = envNumber("KZM_HOLD_KEY", -1);
    bool hit = false;
    if (wantCode >= 0)
        hit = code == wantCode;
    else if (wantKey >= 0)
        hit = code == kCommandCode && get(p, kOpcodeAt, 2) == kIoctlOpcode &&
              get(p, kKeyAt, 4) == static_cast<uint32_t>(wantKey);
    return hit && g_matches.fetch_add(1) + 1 == envNumber("KZM_HOLD_AFTER", 1);
}

void hold()
{
    if (g_held.exchange(true))
        return;
    const std::string dir = std::getenv("KZM_HOLD_DIR");
    const int mark = open((dir + "/held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (mark >= 0)
        close(mark);
    // Opening a named pipe to read waits for its writer.
    const int go = open((dir + "/go").c_str(), O_RDONLY | O_CLOEXEC);
    if (go < 0)
        return;
    char byte = 0;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    static const auto realClose = reinterpret_cast<closeCall>(dlsym(RTLD_NEXT, "close"));
    if (realClose)
        realClose(go);
}

}  // namespace

// write(2) as the program calls it: the record to hold after marks its file.
extern "C" ssize_t write(int fd, const void* buf, size_t size)
{
    static const auto next = reinterpret_cast<writeCall>(dlsym(RTLD_NEXT, "write"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t n = next(fd, buf, size);
    if (n > 0 && matches(buf, size))
        g_markedFd.store(fd);
    return n;
}

// close(2) as the program calls it: closing the marked file (after the reply
// has been read and the file's lock given back) holds the program.
extern "C" int close(int fd)
{
    static const auto next = reinterpret_cast<closeCall>(dlsym(RTLD_NEXT, "close"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int rc = next(fd);
    int marked = fd;
    if (fd >= 0 && g_markedFd.compare_exchange_strong(marked, -1))
        hold();
    return rc;
}

namespace {

using fcntlCall = int (*)(int, int, ...);

std::atomic<int> g_giveUps{0};

// True when the call gave up an owner lock and it is the one to hold after.
bool ownerGivenUp(int cmd, const void* arg)
{
    if (cmd != F_OFD_SETLK || arg == nullptr || g_held.load() || envNumber("KZM_HOLD_OWNER", 0) != 1 ||
        !thisProgram())
        return false;
    const auto* range = static_cast<const struct flock*>(arg);
    return range->l_type == F_UNLCK && range->l_whence == SEEK_SET && range->l_start == 0 && range->l_len == 1 &&
           g_giveUps.fetch_add(1) + 1 == envNumber("KZM_HOLD_AFTER", 1);
}

// fcntl(2) under either of its names: the given-up owner lock holds the program.
int ownerFcntl(const char* name, int fd, int cmd, void* arg)
{
    const auto next = reinterpret_cast<fcntlCall>(dlsym(RTLD_NEXT, name));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int rc = next(fd, cmd, arg);
    if (rc == 0 && ownerGivenUp(cmd, arg))
        hold();
    return rc;
}

}  // namespace

// fcntl(2) under both of its symbols (the headers name one of them fcntl
// for a program built with large file offsets). Every fcntl command takes
// at most one argument, an int or a pointer, which travels as a
// pointer-sized word.
extern "C" int heldFcntl(int fd, int cmd, ...) __asm__("fcntl");
extern "C" int heldFcntl64(int fd, int cmd, ...) __asm__("fcntl64");

extern "C" int heldFcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return ownerFcntl("fcntl", fd, cmd, arg);
}

extern "C" int heldFcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return ownerFcntl("fcntl64", fd, cmd, arg);
}
