// CSignalHold: which of the four end signals it reports as held. The test
// program stands in for sigprocmask(2), so that blocking can be made to
// fail; the other tests of the model do not link it.
#include "signal_hold.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

bool g_failBlocking = false;

// Takes a pending signal away without delivering it.
void Consume(int signal)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    const timespec now{};
    ASSERT_EQ(sigtimedwait(&set, nullptr, &now), signal);
}

void SetBlocked(int signal, bool blocked)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ASSERT_EQ(pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr), 0);
}

}  // namespace

// sigprocmask as the hold calls it: fails with EINVAL while g_failBlocking is set.
extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* old) noexcept
{
    using Call = int (*)(int, const sigset_t*, sigset_t*);
    static const auto next = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "sigprocmask"));
    if (g_failBlocking || next == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return next(how, set, old);
}

namespace {

// A signal that arrives while the hold stands is reported; one that the
// program had blocked before is its own, not the hold's, and one that the
// program ignores (as under nohup) waits while blocked but is not reported.
TEST(SignalHold, ReportsWhatArrivedWhileItHeld)
{
    struct Case {
        int signal;
        bool blockedBefore;
        bool ignored;
        int reported;
    };
    const Case cases[] = {{SIGTERM, false, false, SIGTERM}, {SIGHUP, true, false, 0}, {SIGHUP, false, true, 0},
                          {SIGQUIT, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        SetBlocked(c.signal, c.blockedBefore);
        const sighandler_t before = signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        ASSERT_NE(before, SIG_ERR);
        {
            CSignalHold hold;
            ASSERT_EQ(raise(c.signal), 0);
            EXPECT_EQ(hold.Pending(), c.reported);
            Consume(c.signal);
        }
        signal(c.signal, before);
        SetBlocked(c.signal, false);
    }
}

// When the signals cannot be blocked nothing is held, so nothing is
// reported, whatever the memory of the hold held before (here zeros, an
// empty set: the mask of the construction was never written).
TEST(SignalHold, ReportsNothingWhenBlockingFailed)
{
    SetBlocked(SIGINT, true);
    ASSERT_EQ(raise(SIGINT), 0);
    alignas(CSignalHold) unsigned char storage[sizeof(CSignalHold)];
    std::memset(storage, 0, sizeof storage);
    g_failBlocking = true;
    auto* hold = new (storage) CSignalHold;
    EXPECT_EQ(hold->Pending(), 0);
    hold->~CSignalHold();
    g_failBlocking = false;
    Consume(SIGINT);
    SetBlocked(SIGINT, false);
}

}  // namespace
