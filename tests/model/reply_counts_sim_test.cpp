// Counts the controller answers are checked before they drive a loop, and a
// scan ends at the first request that finds the connection gone. The
// controller is the emulator's, reached through the recording module, whose
// relay changes one reply the way a broken or hostile machine would.
#include "byte_order.h"
#include "ctl_request.h"
#include "model_errors.h"
#include "relayed_machine_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

constexpr uint32_t kKeyDriveCount = 0x01;
constexpr uint32_t kKeyChannelInfo = 0x20000005;
constexpr uint32_t kKeyHostTable = 0x10010001;
constexpr uint32_t kKeyHostTableAll = 0x10010002;
constexpr uint32_t kKeyEnclosureCount = 0x20023;
constexpr uint32_t kKeyEnclosureSize = 0x20022;

// One channel with two disks, each a logical drive; two enclosure
// configurations.
const char* const kScenario = R"({"controllers": [{"entry": 0,
  "enclosureConfigs": [{"vendor": "KZM", "name": "SHELF_0", "slots": [[0, 0, 0]]},
                       {"vendor": "KZM", "name": "SHELF_1", "slots": [[0, 1, 0]]}],
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}],
  "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]},
                    {"number": 1, "type": 0, "name": "DISK_1", "members": [[0, 1]]}]}]})";

// The IOCTL key a request carries; 0 for any other request.
uint32_t KeyOf(const CtlRequest& r)
{
    if (r.function != CTLFN_COMMAND || r.buffer == nullptr)
        return 0;
    const auto& c = *static_cast<const CtlCommand*>(r.buffer);
    return c.opcode == CTLOP_IOCTL ? c.key : 0;
}

// The parameter record of an IOCTL request.
uint8_t* ParamOf(CtlRequest& r)
{
    return static_cast<uint8_t*>(static_cast<CtlCommand*>(r.buffer)->param);
}

class ReplyCountsTest : public RelayedMachineTest {
protected:
    // The scenario mounted with a host drive on each logical drive, and its
    // controller connected through the recording module; nullptr on failure.
    CController* Connect()
    {
        return ConnectRelayed(kScenario, {"hostdrive 0 0 0 1048576", "hostdrive 0 1 1 1048576"});
    }

    // From now on every successful reply with `key` has `value` at `offset` of its record.
    static void Rewrite(uint32_t key, size_t offset, uint32_t value)
    {
        recording().relay = [=](CtlRequest& r, const std::function<CtlResult()>& forward) {
            const uint32_t k = KeyOf(r);
            const CtlResult rc = forward();
            if (rc == CTL_OK && (k == key || (key == kKeyHostTable && k == kKeyHostTableAll)))
                wire::put32(ParamOf(r), offset, value);
            return rc;
        };
    }

    // Requests handed to the module with `key` since the recording began.
    static size_t Sent(uint32_t key)
    {
        size_t n = 0;
        for (const CtlCommand& c : recording().commands)
            n += c.opcode == CTLOP_IOCTL && c.key == key ? 1 : 0;
        return n;
    }
};

struct CountCase {
    const char* name;
    uint32_t key;
    size_t offset;
    uint32_t value;
};

// Counts no record of the controller can hold: each fails the read it came
// in with the protocol error, and nothing is built from it.
const CountCase kImpossibleCounts[] = {
    {"a channel's device count of 65535", kKeyChannelInfo, 4, 65535},
    {"a channel's device count one past the bound", kKeyChannelInfo, 4, 1025},
    {"more drives than drive numbers", kKeyDriveCount, 0, 256},
};

TEST_F(ReplyCountsTest, AnImpossibleCountFailsTheRefreshWithTheProtocolError)
{
    for (const CountCase& c : kImpossibleCounts) {
        SCOPED_TRACE(c.name);
        recordingReset();
        CController* ctl = Connect();
        ASSERT_NE(ctl, nullptr);
        ASSERT_EQ(ctl->Refresh(), 1) << std::hex << ctl->error;
        recording().requests.clear();
        recording().commands.clear();
        Rewrite(c.key, c.offset, c.value);
        EXPECT_EQ(ctl->Refresh(), 0);
        EXPECT_EQ(ctl->error, MODERR_PROTOCOL) << std::hex << ctl->error;
        EXPECT_EQ(ctl->physDrives.count, 0);
        EXPECT_EQ(ctl->hostDrives.count, 0);
        // A good refresh of this controller takes some dozens of requests.
        EXPECT_LT(recording().requests.size(), 200u);
    }
}

TEST_F(ReplyCountsTest, AHostDriveTableCountPastItsRoomIsAnUnreadableTable)
{
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    ASSERT_EQ(ctl->Refresh(), 1) << std::hex << ctl->error;
    ASSERT_EQ(ctl->hostDrives.count, 2);
    // The table asked for holds 100 entries.
    Rewrite(kKeyHostTable, 0, 101);
    ASSERT_EQ(ctl->Refresh(), 1) << std::hex << ctl->error;
    EXPECT_EQ(ctl->hostDrives.count, 0) << "no host drive is made up from entries the table cannot hold";
    EXPECT_EQ(ctl->logDrives.count, 2);
}

TEST_F(ReplyCountsTest, TheEnclosureConfigurationWalkEndsAtTheFirstUnknownConfiguration)
{
    // A count whose high bit flipped: the two configurations are read, the
    // third number is refused, and the walk ends there.
    Rewrite(kKeyEnclosureCount, 4, 0x8002);
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->enclosureConfigCount, 0x8002u);
    recording().commands.clear();
    ASSERT_EQ(ctl->Refresh(), 1) << std::hex << ctl->error;
    EXPECT_EQ(Sent(kKeyEnclosureSize), 3u);
    EXPECT_EQ(ctl->physDrives[ctl->FindPhysDrive(0, 1, 0)].enclosureConfigId, 1);
}

TEST_F(ReplyCountsTest, AnEnclosureConfigurationCountPastTheIdentifiersIsNoCount)
{
    Rewrite(kKeyEnclosureCount, 4, 0x10001);
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->enclosureConfigCount, 0u);
    EXPECT_EQ(ctl->ReadEnclosureConfigCount(), 0);
    EXPECT_EQ(ctl->error, MODERR_PROTOCOL) << std::hex << ctl->error;
    recording().commands.clear();
    ASSERT_EQ(ctl->Refresh(), 1) << std::hex << ctl->error;
    EXPECT_EQ(Sent(kKeyEnclosureSize), 0u);
}

TEST_F(ReplyCountsTest, AScanEndsAtTheFirstRequestThatFindsTheConnectionGone)
{
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    // The channel reports a thousand devices (a count the bound lets
    // through); then the connection goes, and every request fails as a lost
    // connection does.
    bool gone = false;
    size_t afterLoss = 0;
    recording().relay = [&](CtlRequest& r, const std::function<CtlResult()>& forward) -> CtlResult {
        if (gone) {
            ++afterLoss;
            return CTLERR_SOCKET + ECONNRESET;
        }
        const uint32_t key = KeyOf(r);
        const CtlResult rc = forward();
        if (rc == CTL_OK && key == kKeyChannelInfo) {
            wire::put32(ParamOf(r), 4, 1000);
            gone = true;
        }
        return rc;
    };
    EXPECT_EQ(ctl->Refresh(), 0);
    EXPECT_EQ(ctl->error, CTLERR_SOCKET + ECONNRESET) << std::hex << ctl->error;
    EXPECT_TRUE(gone);
    // One device read, which the library makes of two requests (the
    // channel's description, whose failure it passes over, and its
    // information); a thousand would follow if the scan went on.
    EXPECT_LE(afterLoss, 2u) << "the scan goes on after the connection is gone";
}

}  // namespace
