// Names holding bytes a terminal acts on, as another program or a remote
// console could have left them on the controller: mirvane's lists show the
// placeholder in place of each such byte, its rename field neither takes
// such a byte from the keyboard nor gives back the hidden ones, and the
// saved report holds none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controller.h"
#include "log_drive.h"
#include "mirvane_session.h"
#include "model_controller.h"
#include "program_run.h"
#include "screen_waits.h"
#include "text_file.h"

namespace tui::testing {
namespace {

// A board name, a disk's vendor and product and a logical drive's name with
// escape sequences, bells and a DEL.
const std::string unprintable = R"({"controllers": [{"entry": 0, "typeName": "KZM\u001b]0;X\u0007",
  "channels": [{"kind": 2, "devices": [{"target": 0, "vendor": "K\u001bZ", "product": "P\u0007D\u007f"}]}],
  "logicalDrives": [{"number": 5, "name": "A\u001b[2J\u0007", "members": [[0, 0]]}]}]})";

// The bytes of the text that a terminal would act on, line ends aside.
std::string TerminalControlBytesIn(const std::string& text)
{
    std::string found;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            found += std::to_string(c) + " ";
    return found;
}

class unprintableNamesTest : public mirvaneSession {};

TEST_F(unprintableNamesTest, ListsShowThePlaceholderAndTheRenameFieldTakesNone)
{
    ASSERT_NO_FATAL_FAILURE(start("", unprintable));
    ASSERT_NO_FATAL_FAILURE(toList());
    EXPECT_TRUE(shows("KZM?]0;X?")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor(" Express Setup ", configurationReadMs)) << tmux->capture();
    tmux->sendKeys("4");
    ASSERT_TRUE(tmux->waitFor(" Advanced Setup ")) << tmux->capture();
    tmux->sendKeys("Down Down Enter");
    ASSERT_TRUE(tmux->waitFor(" Select Logical Drive ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("   5   A?[2J?   ")) << tmux->capture();
    // The drive's disks.
    tmux->sendKeys("F4");
    ASSERT_TRUE(tmux->waitFor(" Physical Drive(s) ")) << tmux->capture();
    EXPECT_TRUE(tmux->waitFor("K?Z     P?D?")) << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone(" Physical Drive(s) ")) << tmux->capture();

    // The rename field offers the name as shown; a bell typed into it is not taken.
    tmux->sendKeys("Home Enter");
    ASSERT_TRUE(tmux->waitFor(" Log. Drive ")) << tmux->capture();
    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor("Name: A?[2J?")) << tmux->capture();
    tmux->sendKeys({"End", "C-g", "-l Z", "Enter"});
    ASSERT_TRUE(waitGone("Name: ")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("   5   A?[2J?Z  ", configurationReadMs)) << tmux->capture();
    tmux.reset();

    ModelController model(*sim);
    ASSERT_NE(model.controller(), nullptr);
    const int d = model.controller()->FindLogicalDrive(5);
    ASSERT_GE(d, 0);
    EXPECT_EQ(std::string(model.controller()->logDrives[d].GetName(), 7), "A?[2J?Z");
}

TEST_F(unprintableNamesTest, SavedReportHoldsThePlaceholder)
{
    ASSERT_NO_FATAL_FAILURE(mount(unprintable));
    const ProgramResult r = RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir, MIRVANE_PATH, "-SAVEINFO"},
                                       {"KZMH_PROC_ROOT=" + sim->root()});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    const std::string report = ReadAll(dir + "/saveinfo.txt");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(TerminalControlBytesIn(report), "") << report;
    EXPECT_NE(report.find("Type:             KZM?]0;X?"), std::string::npos) << report;
    EXPECT_NE(report.find("K?Z     P?D?"), std::string::npos) << report;
    EXPECT_NE(report.find("A?[2J?"), std::string::npos) << report;
}

}  // namespace
}  // namespace tui::testing
