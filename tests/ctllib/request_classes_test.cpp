// The library's classes of requests, told as the driver tells them: an
// IOCTL by its opcode and key whatever service byte it carries. Which
// requests take or give back configuration access (they go out only for
// the controller's owner), which change the controller (a read-only remote
// connection refuses them), and what a holder holds after its takes and
// give-backs, answered or not.
#include "access_requests.h"
#include "byte_order.h"
#include "changing_requests.h"
#include "ctl_driver_records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Service bytes an IOCTL may carry: none, the raw service, the cache
// service, the screen service and one nobody names.
constexpr uint8_t kServices[] = {0, CTLSVC_RAW, CTLSVC_CACHE, CTLSVC_SCREEN, 0xFF};

// One library request with the command and records it points to.
struct Request {
    CtlRequest r;
    CtlCommand cmd;
    std::vector<uint8_t> data;

    Request() = default;
    Request(const Request& o) : r(o.r), cmd(o.cmd), data(o.data) { point(); }
    Request& operator=(const Request&) = delete;
    // Points the request and its command at this copy's own buffers.
    void point()
    {
        cmd.param = data.empty() ? nullptr : data.data();
        r.buffer = r.function == CTLFN_COMMAND ? static_cast<void*>(&cmd) : (data.empty() ? nullptr : data.data());
    }
};

// A controller command of `opcode` on `service`; an IOCTL of `key` with
// `param` as its record.
Request command(uint8_t service, uint16_t opcode, uint32_t key = 0, std::vector<uint8_t> param = {})
{
    Request q;
    q.data = std::move(param);
    q.cmd.opcode = opcode;
    q.cmd.size = static_cast<uint16_t>(q.data.size());
    q.cmd.key = key;
    q.cmd.target = CTL_TARGET_CONTROLLER;
    q.r.function = CTLFN_COMMAND;
    q.r.service = service;
    q.r.length = CTL_COMMAND_WIRE_SIZE;
    q.point();
    return q;
}

std::vector<uint8_t> word(uint32_t value)
{
    std::vector<uint8_t> w(4);
    wire::put32(w.data(), 0, value);
    return w;
}

// The lock (0x72) or unlock (0x73) of host drive d on `service`.
Request driveLock(uint32_t key, uint32_t d, uint8_t service = CTLSVC_CACHE)
{
    Request q = command(service, CTLOP_IOCTL, key, word(d));
    q.cmd.target = d;
    return q;
}

// A driver lock (flag 1) or unlock of host drives (function 17) or of channel 0 (function 18).
Request driverLock(uint16_t function, uint8_t flag)
{
    Request q;
    q.r.function = function;
    q.r.service = flag;
    if (function == CTLFN_LOCK_HOST_DRIVES) {
        q.data = {5, 0};
        q.r.length = 2;
    }
    q.point();
    return q;
}

// The configuration access commands by key: each takes or gives back.
constexpr uint32_t kAccessKeys[] = {0x0C, 0x0D, 0x70, 0x71, 0x72, 0x73, 0x20, 0x21, 0x20026, 0x20027};

}  // namespace

// Every access command is an access request on every service byte, and a
// changing one, so that a read-only connection refuses it; reads are
// neither on any service. The access reset is the cache service's opcode 6:
// on another service the driver module does not serve it at all.
TEST(RequestClasses, AnIoctlIsTheSameRequestOnEveryService)
{
    for (uint8_t service : kServices) {
        SCOPED_TRACE("service " + std::to_string(service));
        for (uint32_t key : kAccessKeys) {
            const Request q = command(service, CTLOP_IOCTL, key, word(1));
            EXPECT_TRUE(ctl_is_access_request(q.r)) << std::hex << key;
            EXPECT_TRUE(ctl_request_changes(q.r, &q.cmd)) << std::hex << key;
        }
        for (uint32_t key : {0x28u, 0x29u, 0x10010001u}) {
            const Request q = command(service, CTLOP_IOCTL, key, std::vector<uint8_t>(84));
            EXPECT_FALSE(ctl_is_access_request(q.r)) << std::hex << key;
            EXPECT_FALSE(ctl_request_changes(q.r, &q.cmd)) << std::hex << key;
        }
    }
    EXPECT_TRUE(ctl_is_access_request(command(CTLSVC_CACHE, CTLOP_ACCESS_RESET).r));
    EXPECT_FALSE(ctl_is_access_request(command(CTLSVC_RAW, CTLOP_ACCESS_RESET).r));
    EXPECT_FALSE(ctl_is_access_request(command(CTLSVC_CACHE, CTLOP_BLOCK_WRITE).r));
    for (uint16_t function : {CTLFN_LOCK_HOST_DRIVES, CTLFN_LOCK_CHANNEL})
        for (uint8_t flag : {uint8_t{0}, uint8_t{1}})
            EXPECT_TRUE(ctl_is_access_request(driverLock(function, flag).r)) << function << " " << int{flag};
}

// What changes the controller or the driver, from the request itself: the
// sender's read-only flag (1 in every case) never decides.
TEST(RequestClasses, WhatChangesIsDecidedFromTheRequestItself)
{
    struct Case {
        const char* what;
        uint16_t function;
        uint8_t service;
        uint16_t opcode;
        uint32_t key;
        uint8_t cdb0;
        std::vector<uint8_t> param;
        bool changes;
    } cases[] = {
        {"driver version", 1, 0, 0, 0, 0, {}, false},
        {"controller type", 16, 0, 0, 0, 0, {}, false},
        {"lock host drives", 17, 0, 0, 0, 0, {}, true},
        {"lock channel", 18, 0, 0, 0, 0, {}, true},
        {"rescan", 23, 0, 0, 0, 0, {}, true},
        {"event walk by handle", 21, 0, 0, 0, 0, {}, false},
        {"event read of the next new one", 21, 2, 0, 0, 0, {}, true},
        {"event clear", 21, 254, 0, 0, 0, {}, true},
        {"unknown event code", 21, 7, 0, 0, 0, {}, true},
        {"unknown function", 99, 0, 0, 0, 0, {}, true},
        {"board info", 32, 9, 5, 0x28, 0, {}, false},
        {"set config page", 32, 9, 5, 0x2B, 0, {}, true},
        {"cluster enabled (sent as changing)", 32, 9, 5, 0x10010005, 0, {}, true},
        {"drive flag key shared by set and get", 32, 9, 5, 0x63, 0, {}, true},
        {"unknown key", 32, 9, 5, 0x7777, 0, {}, true},
        {"block read", 32, 9, 1, 0, 0, {}, false},
        {"block write", 32, 9, 2, 0, 0, {}, true},
        {"access reset", 32, 9, 6, 0, 0, {}, true},
        {"inquiry", 32, 3, 2, 0, 0x12, {}, false},
        {"read capacity", 32, 3, 2, 0, 0x25, {}, false},
        {"write(10)", 32, 3, 2, 0, 0x2A, {}, true},
        {"format unit", 32, 3, 2, 0, 0x04, {}, true},
        // Another service byte: an IOCTL stays an IOCTL, judged by its key
        // and record; the other opcodes are what that service makes of them.
        {"board info on the raw service", 32, 3, 5, 0x28, 0, {}, false},
        {"page write on the raw service", 32, 3, 5, 0x2B, 0, {}, true},
        {"page write on service 0", 32, 0, 5, 0x2B, 0, {}, true},
        {"drive flag read on the screen service", 32, 11, 5, 0x63, 0, word(0xFFFFFFFF), false},
        {"drive flag write on the screen service", 32, 11, 5, 0x63, 0, word(1), true},
        {"opcode 2 on the cache service: a block write, whatever its CDB", 32, 9, 2, 0, 0x12, {}, true},
        {"block read on the raw service: not served", 32, 3, 1, 0, 0, {}, true},
        {"SCSI inquiry on the screen service: not served", 32, 11, 2, 0, 0x12, {}, true},
    };
    for (const Case& c : cases) {
        Request q = command(c.service, c.opcode, c.key, c.param);
        q.r.function = c.function;
        q.r.readOnly = 1;
        q.cmd.cdb[0] = c.cdb0;
        EXPECT_EQ(c.changes, ctl_request_changes(q.r, &q.cmd)) << c.what;
    }
}

// A take holds once it is answered. A give-back leaves nothing of what it
// gives back held whatever the controller or the driver answered (refused,
// or never written because the file stayed held); what the controller kept
// is a stale hold, no longer this holder's. A give-back of one thing leaves
// the rest held.
TEST(RequestClasses, AGiveBackLeavesNothingHeldWhateverItsAnswer)
{
    const struct {
        const char* title;
        Request take;
        Request giveBack;
    } pairs[] = {
        {"Maintenance Mode on the raw service", command(CTLSVC_RAW, CTLOP_IOCTL, 0x0C),
         command(CTLSVC_CACHE, CTLOP_IOCTL, 0x0D)},
        {"the nested access", command(CTLSVC_CACHE, CTLOP_IOCTL, 0x70), command(0, CTLOP_IOCTL, 0x71)},
        {"host drive 2", driveLock(0x72, 2), driveLock(0x73, 2, CTLSVC_SCREEN)},
        {"the whole configuration", driveLock(0x72, CTL_WHOLE_CONFIGURATION),
         driveLock(0x73, CTL_WHOLE_CONFIGURATION)},
        {"the hot plug", command(CTLSVC_CACHE, CTLOP_IOCTL, 0x20), command(CTLSVC_CACHE, CTLOP_IOCTL, 0x21)},
        {"the disk change", command(CTLSVC_CACHE, CTLOP_IOCTL, 0x20026, {0}),
         command(CTLSVC_CACHE, CTLOP_IOCTL, 0x20027, {0})},
        {"the driver's host drives", driverLock(CTLFN_LOCK_HOST_DRIVES, 1), driverLock(CTLFN_LOCK_HOST_DRIVES, 0)},
        {"the driver's channel", driverLock(CTLFN_LOCK_CHANNEL, 1), driverLock(CTLFN_LOCK_CHANNEL, 0)},
    };
    const struct {
        const char* title;
        CtlResult result;
    } answers[] = {
        {"answered", CTL_OK},
        {"refused by the controller", CTLERR_CONTROLLER + 6},
        {"the file held past the wait", CTLERR_ERRNO + EBUSY},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.title);
        CtlAccessHolds refusedTake;
        refusedTake.note(p.take.r, CTLERR_CONTROLLER + 12);
        EXPECT_TRUE(refusedTake.empty());
        for (const auto& a : answers) {
            SCOPED_TRACE(a.title);
            CtlAccessHolds h;
            h.note(p.take.r, CTL_OK);
            ASSERT_FALSE(h.empty());
            h.note(p.giveBack.r, a.result);
            EXPECT_TRUE(h.empty());
        }
    }

    CtlAccessHolds h;
    h.note(command(CTLSVC_CACHE, CTLOP_IOCTL, 0x0C).r, CTL_OK);
    h.note(driveLock(0x72, 1).r, CTL_OK);
    h.note(driveLock(0x73, 1).r, CTLERR_CONTROLLER + 6);
    EXPECT_TRUE(h.maintenance);
    EXPECT_TRUE(h.locks.empty());
}
