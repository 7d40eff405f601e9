// What the model's reads send with their requests: a read hands its buffer
// to the interface module, which sends it whole (to the driver file, or over
// the network), so the buffer carries only bytes the program wrote: zeros.
// The buffers' memory is filled with a pattern first: the stack by a call
// just before the read, the heap by the sanitizer's fill of new blocks.
// The controller is the emulator's, reached through the recording module.
#include "byte_order.h"
#include "ctl_request.h"
#include "firmware_image.h"
#include "relayed_machine_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Logical drive 0 carries host drive 0; the "new" firmware keeps flash
// component 13 through an update, which the update reads first.
const char* const kOneHostDrive = R"({"controllers": [{"entry": 0, "profile": "new",
  "channels": [{"kind": 2, "devices": [{"target": 0}]}],
  "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]}]}]})";

constexpr uint8_t kPattern = 0xA5;
constexpr size_t kFlashRequestHeader = 43;  // the data of a flash request follows it
constexpr uint32_t kKeyReadFlash = 0x40, kKeyReadComponent = 0x42;

// Fills the stack below the caller with the pattern, where the next call's
// locals will lie.
__attribute__((noinline)) void PaintStack()
{
    volatile uint8_t area[32768];
    for (volatile uint8_t& b : area)
        b = kPattern;
}

// What one read sent: its kind and the bytes after its header (for a flash
// read the data and the byte after it), which must be zero.
struct SentRead {
    std::string what;
    std::vector<uint8_t> bytes;
};

class SentBytesTest : public RelayedMachineTest {
protected:
    void TearDown() override
    {
        RelayedMachineTest::TearDown();
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    // The scenario's controller, read whole, connected through the recording
    // module, whose relay notes every block read and flash read from now on;
    // nullptr on failure.
    CController* Connect()
    {
        CController* c = ConnectRelayed(kOneHostDrive, {"hostdrive 0 0 0 1048576"});
        if (c == nullptr || c->Refresh() != 1)
            return nullptr;
        recording().relay = [this](CtlRequest& r, const std::function<CtlResult()>& forward) {
            Note(r);
            return forward();
        };
        return c;
    }

    // Notes the data area of a block read, or the data of a flash read.
    void Note(const CtlRequest& r)
    {
        if (r.function != CTLFN_COMMAND || r.buffer == nullptr)
            return;
        const auto& c = *static_cast<const CtlCommand*>(r.buffer);
        const auto* param = static_cast<const uint8_t*>(c.param);
        if (c.opcode == CTLOP_BLOCK_READ)
            reads.push_back({"block read", std::vector<uint8_t>(param, param + 512 * size_t{c.target})});
        if (c.opcode == CTLOP_IOCTL && (c.key == kKeyReadFlash || c.key == kKeyReadComponent) &&
            c.size > kFlashRequestHeader)
            reads.push_back({c.key == kKeyReadFlash ? "flash read" : "component read",
                             std::vector<uint8_t>(param + kFlashRequestHeader, param + c.size)});
    }

    // How many reads of that kind were noted; the first that sent a byte
    // other than zero fails the test.
    size_t ZeroReads(const std::string& what)
    {
        size_t n = 0;
        bool failed = false;
        for (const SentRead& s : reads) {
            if (s.what != what)
                continue;
            ++n;
            for (size_t i = 0; i < s.bytes.size() && !failed; ++i)
                if (s.bytes[i] != 0) {
                    ADD_FAILURE() << what << " " << n << " sends byte " << i << " = 0x" << std::hex
                                  << int{s.bytes[i]};
                    failed = true;
                }
        }
        return n;
    }

    // An image file for the "new" profile in a scratch directory; its record.
    FirmwareFile Image()
    {
        char tmpl[] = "/tmp/kzm_sent_XXXXXX";
        dir_ = mkdtemp(tmpl);
        const std::vector<uint8_t> image = kzmsim::buildUpdateImage(0x220001);
        const std::string path = dir_ + "/KZM_RPFW.001";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        FirmwareFile f;
        std::snprintf(f.path, sizeof f.path, "%s", path.c_str());
        return f;
    }

    std::vector<SentRead> reads;
    std::string dir_;
};

// Reading the partition tables, and writing the master boot code (which
// reads sector 0 first), each send a zeroed sector with their block read.
TEST_F(SentBytesTest, SectorZeroIsReadWithAZeroedSector)
{
    const struct {
        const char* what;
        int (CHostDrive::*operation)();
    } cases[] = {
        {"partition table read", &CHostDrive::ReadPartitionTable},
        {"master boot code write", &CHostDrive::WriteMasterBootCode},
    };
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    ASSERT_GE(ctl->hostDrives.count, 1);
    CHostDrive& drive = ctl->hostDrives[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reads.clear();
        PaintStack();
        ASSERT_EQ((drive.*c.operation)(), 1) << std::hex << drive.error;
        EXPECT_EQ(ZeroReads("block read"), 1u);
    }
}

// The update reads the kept component and then the old header through the
// transfer buffer, a heap block.
TEST_F(SentBytesTest, AFirmwareUpdateReadsTheFlashWithZeroedData)
{
    CController* ctl = Connect();
    ASSERT_NE(ctl, nullptr);
    FirmwareFile f = Image();
    ASSERT_EQ(ctl->OpenFirmwareFile(f), 1) << std::hex << ctl->error;
    EXPECT_EQ(ctl->DownloadFirmware(f, nullptr), 1) << std::hex << ctl->error;
    ctl->CloseFirmwareFile(f);
    EXPECT_GE(ZeroReads("component read"), 1u);
    EXPECT_GE(ZeroReads("flash read"), 1u);
}

}  // namespace
