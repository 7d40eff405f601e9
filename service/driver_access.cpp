#include "driver_access.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ctl_driver_requests.h"
#include "local_module.h"
#include "service_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Requests of other threads that the thread holding a controller carries out
// before it hands the controller to the next waiting thread. While one
// thread holds a controller, the others only queue: the holder takes the
// next queued request as soon as its own is answered, so the controller's
// file never stands idle while a woken thread is being scheduled. The bound
// keeps the holder's own reply from waiting behind the whole queue.
constexpr int HOLDER_EXTRA_TURNS = 3;
// A holder with a deadline of its own carries out no other request once
// its deadline is this near: one exchange with a driver that takes it at
// once is far shorter, and the holder's answer is due.
constexpr auto HOLDER_TURN_RESERVE = std::chrono::seconds(1);

// First and longest pause of the event thread between two tries of the
// first controller's file while another program holds it.
constexpr auto EVENT_RETRY_PAUSE_FIRST = std::chrono::milliseconds(1);
constexpr auto EVENT_RETRY_PAUSE_MAX = std::chrono::milliseconds(64);

// One piece of work on a controller's file, waiting for its turn.
struct Turn {
    CtlResult (*run)(void* arg) = nullptr;
    void* arg = nullptr;
    CtlResult result = CTL_OK;
    bool done = false;   // carried out by the holder; result is set
    bool yours = false;  // the controller was handed to the waiting thread
    std::condition_variable wake;
    Turn* next = nullptr;
};

// The requests for one controller file: whether a thread holds it, and the
// waiting turns in order of arrival.
struct ControllerLine {
    std::mutex lock;
    bool held = false;
    Turn* head = nullptr;
    Turn* tail = nullptr;
};

// One line per controller file; controller numbers above the table go
// unqueued because the local module refuses them without touching a file.
ControllerLine g_lines[LOCAL_MAX_CONTROLLERS];

// The oldest waiting turn, taken off the line; nullptr when none waits.
Turn* takeNext(ControllerLine& line)
{
    Turn* t = line.head;
    if (t) {
        line.head = t->next;
        if (!line.head)
            line.tail = nullptr;
    }
    return t;
}

// Takes `own` off the line; false when it is no longer there (a holder has
// taken it up).
bool leaveLine(ControllerLine& line, Turn& own)
{
    Turn* before = nullptr;
    for (Turn* t = line.head; t; before = t, t = t->next) {
        if (t != &own)
            continue;
        (before ? before->next : line.head) = t->next;
        if (line.tail == t)
            line.tail = before;
        return true;
    }
    return false;
}

// Runs a waiting thread's request for it, trying the file's lock and the
// write once: the holder never waits for a file or a busy driver on another
// thread's behalf. True when it was carried out; false when another program
// holds the file or the driver is busy, and nothing was written: the waiting
// thread then sends the request itself, so this try is not its outcome (an
// access request is noted by the try that ends it, access_owner.h).
bool runForWaiter(Turn& t)
{
    DrvWaitDeadline once(Clock::now(), DrvWaitDeadline::GivenUp::TriedAgain);
    t.result = t.run(t.arg);
    return !once.busyUnwritten();
}

// True while the holder may carry out another thread's request: it has no
// deadline of its own, or that deadline is not yet near.
bool timeForAnotherTurn(const DrvWaitDeadline* deadline)
{
    return deadline == nullptr || Clock::now() + HOLDER_TURN_RESERVE < deadline->at();
}

// Runs `run(arg)` on controller `controller`'s file with no other request of
// this process on that file in between; requests run in order of arrival.
// With a deadline of the calling thread (DrvWaitDeadline), the wait for the
// turn ends by it as well as the wait for the file: CTLERR_ERRNO + EBUSY.
CtlResult inTurn(uint16_t controller, CtlResult (*run)(void*), void* arg)
{
    if (controller >= LOCAL_MAX_CONTROLLERS)
        return run(arg);
    ControllerLine& line = g_lines[controller];
    Turn own;
    own.run = run;
    own.arg = arg;
    const DrvWaitDeadline* deadline = DrvWaitDeadline::current();
    std::unique_lock<std::mutex> hold(line.lock);
    if (line.held) {
        if (line.tail)
            line.tail->next = &own;
        else
            line.head = &own;
        line.tail = &own;
        const auto ready = [&] { return own.done || own.yours; };
        // Once taken up by a holder, the request is carried out or handed
        // over: it is waited for whatever the deadline.
        if (deadline && !own.wake.wait_until(hold, deadline->at(), ready) && leaveLine(line, own))
            return ctlErrno(EBUSY);
        own.wake.wait(hold, ready);
        if (own.done)
            return own.result;
    }
    line.held = true;
    hold.unlock();
    own.result = run(arg);
    for (int extra = 0;; ++extra) {
        hold.lock();
        Turn* next = takeNext(line);
        if (!next) {
            line.held = false;
            return own.result;
        }
        if (extra == HOLDER_EXTRA_TURNS || !timeForAnotherTurn(deadline)) {
            // The controller stays held and passes to the waiting thread.
            next->yours = true;
            next->wake.notify_one();
            return own.result;
        }
        hold.unlock();
        const bool carriedOut = runForWaiter(*next);
        hold.lock();
        // Under the lock: the waiter cannot leave (and end its turn) before
        // the notification is out. A request that found the file held by
        // another program, or the driver busy, goes back to its own thread
        // with the controller, to wait by its own deadline.
        if (carriedOut)
            next->done = true;
        else
            next->yours = true;
        next->wake.notify_one();
        if (!carriedOut)
            return own.result;
        hold.unlock();
    }
}

// A library request for one controller, with the files of its exchange
// when the caller keeps them.
struct RequestCall {
    uint16_t controller;
    CtlRequest* request;
    DrvFiles* files;
    CtlAccessOwner* owner;
};

CtlResult runRequest(void* arg)
{
    auto* c = static_cast<RequestCall*>(arg);
    return local_request_files(0, c->controller, c->request, c->files, c->owner);
}

CtlResult runCount(void* arg) { return local_controller_count(0, static_cast<int*>(arg)); }

CtlResult runCall(void* arg) { return (*static_cast<const std::function<CtlResult()>*>(arg))(); }

// An event read that tries the file and the write once: the event thread
// never holds the first controller while another program holds its file or
// the driver is busy.
struct EventCall {
    EventRequest* request;
    bool busy = false;  // nothing was written
};

CtlResult runEventOnce(void* arg)
{
    auto* c = static_cast<EventCall*>(arg);
    DrvWaitDeadline once(Clock::now());
    const CtlResult rc = ctl_read_event(0, c->request);
    c->busy = once.busyUnwritten();
    return rc;
}

}  // namespace

CtlResult driver_request(uint16_t controller, CtlRequest* request, DrvFiles* files, CtlAccessOwner* owner)
{
    if (owner == nullptr)
        return CTLERR_BAD_ARGUMENT;  // no owner is shared between threads
    if (files != nullptr) {
        drvCloseFiles(*files);
        // Opening takes a request of the driver's own: it is done before the
        // controller is taken, so the holder's time on it is only the
        // exchange. A command the module refuses, or a file that does not
        // open here, is left to the module, which answers as it always does.
        std::string path;
        if (local_command_file(controller, request, path) == CTL_OK)
            (void)drvOpenWrite(path.c_str(), *files);
    }
    RequestCall call{controller, request, files, owner};
    return inTurn(controller, runRequest, &call);
}

CtlResult driver_call(uint16_t controller, const std::function<CtlResult()>& call)
{
    return inTurn(controller, runCall, const_cast<std::function<CtlResult()>*>(&call));
}

CtlResult driver_controller_count(int* count)
{
    return inTurn(0, runCount, count);  // the count travels through the first controller's file
}

CtlResult driver_read_event(EventRequest* request)
{
    // While another program holds the file or the driver is busy, the tries
    // come with pauses in between, in which the service's other threads take
    // their turns, for as long as an exchange waits.
    const auto giveUp = Clock::now() + std::chrono::milliseconds(DRV_LOCK_WAIT_MS);
    auto pause = EVENT_RETRY_PAUSE_FIRST;
    for (;;) {
        EventCall call{request};
        const CtlResult rc = inTurn(0, runEventOnce, &call);
        if (!call.busy || g_settings.shutdown.load() != 0 || Clock::now() >= giveUp)
            return rc;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, EVENT_RETRY_PAUSE_MAX);
    }
}
