// Preloaded (LD_PRELOAD) into a program a test starts in a terminal: holds
// the program at the moment curses asks how SIGWINCH is handled, that is
// after curses has read the terminal's size and before it sets up its
// handler, until the test lets it go. A test resizes the terminal while the
// program is held, and so hits for sure the moment a program that does not
// hold the signal back loses the new size.
//
// KZM_HOLD_PROGRAM names the program to hold (other programs the preload
// reaches, a shell on the way, are left alone); KZM_HOLD_DIR is a directory
// with the named pipe "go". The hold creates the file "held" there, then
// waits until the test writes a byte to "go". A program is held once: the
// file stays.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using sigactionCall = int (*)(int, const struct sigaction*, struct sigaction*);

// The hold, once, for the named program.
void holdOnce()
{
    const char* dir = std::getenv("KZM_HOLD_DIR");
    const char* program = std::getenv("KZM_HOLD_PROGRAM");
    if (!dir || !program || std::strcmp(program, program_invocation_short_name) != 0)
        return;
    const std::string held = std::string(dir) + "/held";
    const int mark = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0)
        return;
    close(mark);
    // Opening a named pipe to read waits for its writer.
    const int go = open((std::string(dir) + "/go").c_str(), O_RDONLY | O_CLOEXEC);
    if (go < 0)
        return;
    char byte = 0;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    close(go);
}

}  // namespace

// sigaction(2) as the program calls it: a question about SIGWINCH's
// handling (no new action) is held first.
extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* previous)
{
    static const auto next = reinterpret_cast<sigactionCall>(dlsym(RTLD_NEXT, "sigaction"));
    if (signal == SIGWINCH && !action && previous)
        holdOnce();
    return next ? next(signal, action, previous) : -1;
}
