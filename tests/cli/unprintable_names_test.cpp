// Names holding bytes a terminal acts on: ostrel -s shows them with the
// placeholder in place of each such byte, and -NAME refuses them.
#include "expected_texts.h"
#include "model_controller.h"
#include "sim_mount.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A board name, a disk's vendor and product holding escape sequences and
// bells, as another program or a remote console could have left them.
const std::string kUnprintableScenario = R"({"controllers": [
 {"entry": 0, "typeName": "KZM\u001b]0;X\u0007", "channels": [{"kind": 2, "devices": [
   {"target": 0, "vendor": "K\u001bZ", "product": "P\u0007D\u007f"}, {"target": 1}]}],
  "logicalDrives": [{"number": 0, "members": [[0, 0]]}]}]})";

// The bytes of the text that a terminal would act on, besides the tables' tabs and line ends.
std::string TerminalControlBytesIn(const std::string& text)
{
    std::string found;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            found += std::to_string(c) + " ";
    return found;
}

TEST(UnprintableNames, StatusTablesShowThePlaceholder)
{
    SimMount sim(kUnprintableScenario);
    ASSERT_TRUE(sim.ok());
    {
        ModelController model(sim);
        CController* c = model.controller();
        ASSERT_NE(c, nullptr);
        const int d = c->FindLogicalDrive(0);
        ASSERT_GE(d, 0);
        ASSERT_EQ(c->logDrives[d].CreateHostDrive(0), 1) << std::hex << c->error;
        ASSERT_EQ(c->Refresh(), 1) << std::hex << c->error;
        const int h = c->FindHostDrive(0);
        ASSERT_GE(h, 0);
        // The model writes what it is given: a name set where nothing refused it.
        ASSERT_EQ(c->hostDrives[h].SetName("\x1b[2J\x07"), 1) << std::hex << c->hostDrives[h].error;
    }
    const ToolResult r = RunTool({"-s", "-CTR:0"}, sim.root());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TerminalControlBytesIn(r.out), "") << r.out;
    EXPECT_NE(r.out.find("\n0\tKZM?]0;X?\t\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSCSI-A-0\t0\tDrive 0\t\tK?Z     P?D?             RW"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n0\t?[2J?\tready\t"), std::string::npos) << r.out;
}

TEST(UnprintableNames, NameWithAControlByteIsRefusedBeforeAnythingRuns)
{
    SimMount sim(kUnprintableScenario);
    ASSERT_TRUE(sim.ok());
    const struct {
        const char* title;
        std::string name;
        std::string shown;
    } cases[] = {
        {"escape sequence", "\x1b[31mRED", "?[31mRED"},
        {"bell", "AB\x07", "AB?"},
        {"DEL", "A\x7f", "A?"},
        {"tab", "A\tB", "A?B"},
        {"past the nine characters kept", "ABCDEFGHI\x1b", "ABCDEFGHI?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ToolResult r = RunTool({"-c", "-CTR:0", "-RAID:S", "-DISKS:SCSI-A-1", "-NAME:" + c.name}, sim.root());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "ERROR: Host Drive name '" + c.shown + "' contains control characters.\n" +
                             "ostrel: illegal option\n" + kUsageText);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(sim.records().empty()) << "the controller was asked something";
}

}  // namespace
