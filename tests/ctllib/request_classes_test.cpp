// The library's classes of requests, told as the driver tells them: an
// IOCTL by its opcode and key whatever service byte it carries. Which
// requests take or give back configuration access (they go out only for
// the controller's owner), which change the controller (a read-only remote
// connection refuses them), and what a holder holds after its takes and
// give-backs, answered or not, each noted once however often it is tried.
#include "access_owner.h"
#include "access_request_builders.h"
#include "access_requests.h"
#include "byte_order.h"
#include "changing_requests.h"
#include "ctl_driver_records.h"
#include "driver_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace accesstest;

// Service bytes an IOCTL may carry: none, the raw service, the cache
// service, the screen service and one nobody names.
constexpr uint8_t kServices[] = {0, CTLSVC_RAW, CTLSVC_CACHE, CTLSVC_SCREEN, 0xFF};

// An IOCTL of `key` on `service` with `param` as its record.
Request ioctlOn(uint8_t service, uint32_t key, std::vector<uint8_t> param = {})
{
    return onService(ioctl(key, CTL_TARGET_CONTROLLER, std::move(param)), service);
}

// The word `value` as a 4-byte record.
std::vector<uint8_t> word(uint32_t value)
{
    std::vector<uint8_t> w(4);
    wire::put32(w.data(), 0, value);
    return w;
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
            Request q = ioctlOn(service, key, word(1));
            EXPECT_TRUE(ctl_is_access_request(q.pointed())) << std::hex << key;
            EXPECT_TRUE(ctl_request_changes(q.r, &q.cmd)) << std::hex << key;
        }
        for (uint32_t key : {0x28u, 0x29u, 0x10010001u}) {
            Request q = ioctlOn(service, key, std::vector<uint8_t>(84));
            EXPECT_FALSE(ctl_is_access_request(q.pointed())) << std::hex << key;
            EXPECT_FALSE(ctl_request_changes(q.r, &q.cmd)) << std::hex << key;
        }
    }
    EXPECT_TRUE(ctl_is_access_request(accessReset(0xFFFF).pointed()));
    EXPECT_FALSE(ctl_is_access_request(onService(accessReset(0xFFFF), CTLSVC_RAW).pointed()));
    EXPECT_FALSE(ctl_is_access_request(command(CTLOP_BLOCK_WRITE).pointed()));
    for (uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
        EXPECT_TRUE(ctl_is_access_request(driverDrives(flag, {5}).pointed())) << int{flag};
        EXPECT_TRUE(ctl_is_access_request(driverChannel(flag, 0).pointed())) << int{flag};
    }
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
        Request q = onService(ioctl(c.key, CTL_TARGET_CONTROLLER, c.param), c.service);
        q.cmd.opcode = c.opcode;
        q.cmd.cdb[0] = c.cdb0;
        q.r.function = c.function;
        q.r.readOnly = 1;
        EXPECT_EQ(c.changes, ctl_request_changes(q.pointed(), &q.cmd)) << c.what;
    }
}

// A take holds once it is answered. A give-back leaves nothing of what it
// gives back held whatever the controller or the driver answered (refused,
// or never written because the file stayed held); what the controller kept
// is a stale hold, no longer this holder's. A give-back of one thing leaves
// the rest held.
TEST(RequestClasses, AGiveBackLeavesNothingHeldWhateverItsAnswer)
{
    struct {
        const char* title;
        Request take;
        Request giveBack;
    } pairs[] = {
        {"Maintenance Mode on the raw service", ioctlOn(CTLSVC_RAW, 0x0C), ioctlOn(CTLSVC_CACHE, 0x0D)},
        {"the nested access", ioctlOn(CTLSVC_CACHE, 0x70), ioctlOn(0, 0x71)},
        {"host drive 2", driveLock(0x72, 2), onService(driveLock(0x73, 2), CTLSVC_SCREEN)},
        {"the whole configuration", driveLock(0x72, CTL_WHOLE_CONFIGURATION),
         driveLock(0x73, CTL_WHOLE_CONFIGURATION)},
        {"the hot plug", ioctlOn(CTLSVC_CACHE, 0x20), ioctlOn(CTLSVC_CACHE, 0x21)},
        {"the disk change", ioctlOn(CTLSVC_CACHE, 0x20026, {0}), ioctlOn(CTLSVC_CACHE, 0x20027, {0})},
        {"the driver's host drives", driverDrives(1, {0, 5}), driverDrives(0, {0, 5})},
        {"the driver's channel", driverChannel(1, 0), driverChannel(0, 0)},
    };
    const struct {
        const char* title;
        CtlResult result;
    } answers[] = {
        {"answered", CTL_OK},
        {"refused by the controller", CTLERR_CONTROLLER + 6},
        {"the file held past the wait", CTLERR_ERRNO + EBUSY},
    };
    for (auto& p : pairs) {
        SCOPED_TRACE(p.title);
        CtlAccessHolds refusedTake;
        refusedTake.note(p.take.pointed(), CTLERR_CONTROLLER + 12);
        EXPECT_TRUE(refusedTake.empty());
        for (const auto& a : answers) {
            SCOPED_TRACE(a.title);
            CtlAccessHolds h;
            h.note(p.take.pointed(), CTL_OK);
            ASSERT_FALSE(h.empty());
            h.note(p.giveBack.pointed(), a.result);
            EXPECT_TRUE(h.empty());
        }
    }

    CtlAccessHolds h;
    h.note(ioctlOn(CTLSVC_CACHE, 0x0C).pointed(), CTL_OK);
    h.note(driveLock(0x72, 1).pointed(), CTL_OK);
    h.note(driveLock(0x73, 1).pointed(), CTLERR_CONTROLLER + 6);
    EXPECT_TRUE(h.maintenance);
    EXPECT_TRUE(h.locks.empty());
}

// An owner notes each request once, by the try that ends it. A try that
// gives up unwritten (the file held, the driver busy) under a deadline whose
// caller sends the request again notes nothing and keeps the owner lock; an
// answered try under such a deadline, and a give-back that gives up for
// good, are noted as ever. The sends stand for the driver module's.
TEST(RequestClasses, AnOwnerNotesARequestOnceByTheTryThatEndsIt)
{
    char path[] = "/tmp/kzm-owner.XXXXXX";  // stands for the controller's file
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const auto answered = [] { return CTL_OK; };
    const auto unwritten = [] {
        DrvWaitDeadline::current()->noteBusyUnwritten();
        return CTLERR_ERRNO + EBUSY;
    };
    const auto refused = [] { return CTLERR_CONTROLLER + 7; };
    using Once = DrvWaitDeadline::GivenUp;
    const struct {
        const char* title;
        uint32_t key;
        Once givenUp;
        std::function<CtlResult()> send;
        uint32_t nesting;  // the levels noted afterwards, from 2
    } tries[] = {
        {"a give-back handed back unwritten", 0x71, Once::TriedAgain, unwritten, 2},
        {"its try that reaches the controller", 0x71, Once::Final, answered, 1},
        {"a take handed back unwritten", 0x70, Once::TriedAgain, unwritten, 1},
        {"its try that reaches the controller", 0x70, Once::Final, answered, 2},
        {"a give-back refused by the controller, tried once", 0x71, Once::TriedAgain, refused, 1},
        {"a give-back unwritten after its whole wait", 0x71, Once::Final, unwritten, 0},
    };
    CtlAccessOwner owner;
    for (int level = 0; level < 2; ++level)
        ASSERT_EQ(CTL_OK, owner.carry(0, path, ioctlOn(CTLSVC_CACHE, 0x70).pointed(), answered));
    for (const auto& t : tries) {
        SCOPED_TRACE(t.title);
        const DrvWaitDeadline deadline(std::chrono::steady_clock::now(), t.givenUp);
        (void)owner.carry(0, path, ioctlOn(CTLSVC_CACHE, t.key).pointed(), t.send);
        EXPECT_EQ(t.nesting, owner.held(0).nesting);
        EXPECT_EQ(t.nesting != 0, owner.owns(0)) << "the owner lock stays while a level is held";
    }
    unlink(path);
}
