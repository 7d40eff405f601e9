// The statistics menu and windows of mirvane in a real terminal (tmux)
// against the mounted emulator, whose statistics grow by set rates per
// statistics pass.
#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mirvane_session.h"
#include "screen_waits.h"
#include "text_file.h"

namespace tui::testing {
namespace {

// Six disks on one SCSI channel: more than the four rows of a 25-line screen.
const std::string manyDisks = R"({"controllers": [{"entry": 0, "typeName": "KZM8530RZ", "channels": [{"kind": 2,
  "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}, {"target": 4}, {"target": 5}]}]}]})";
// A controller with a channel and nothing on it.
const std::string noDisks = R"({"controllers": [{"entry": 0, "channels": [{"kind": 2, "devices": []}]}]})";

// Drives the console through tmux into the statistics menu and its windows, and reads the log
// files that the windows write into the fixture's `dir`.
class mirvaneStatisticsTest : public mirvaneSession {
protected:
    // The console (in the test's own directory) on a scenario, its controller `entry` open in
    // the statistics menu.
    void open(const std::string& args, const std::string& scenario = "", int entry = 0)
    {
        ASSERT_NO_FATAL_FAILURE(start(args, scenario));
        ASSERT_NO_FATAL_FAILURE(toMainMenu(entry));
        // Waiting for the main menu to be drawn before pressing t keeps the key from arriving
        // ahead of the menu that handles it.
        ASSERT_TRUE(tmux->waitFor(" Express Setup ")) << tmux->capture();
        tmux->sendKeys("t");
        ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
    }
    // Administrator mode's sample period in tenths.
    void setPeriod(const std::string& tenths)
    {
        tmux->sendKeys("s");
        ASSERT_TRUE(tmux->waitFor("New Sample Rate (in 1/10s): ")) << tmux->capture();
        // "-N 3 Delete" presses Delete three times to clear the prefilled period, which is enough
        // because the largest accepted value, 100, has three digits; "-l" sends the tenths as
        // literal text, so tmux does not read the digits as key names.
        tmux->sendKeys({"-N 3 Delete", "-l " + tenths, "Enter"});
        ASSERT_TRUE(waitGone("New Sample Rate")) << tmux->capture();
    }
    void loggingOn()
    {
        // The list only shows the On row while it is open, so its disappearance after Down Enter
        // shows that the choice was taken.
        tmux->sendKeys("o");
        ASSERT_TRUE(tmux->waitFor("│On │")) << tmux->capture();
        tmux->sendKeys("Down Enter");
        ASSERT_TRUE(waitGone("│On │")) << tmux->capture();
    }
    // The sample count the pane's status line shows; -1 when it shows none.
    static int samplesIn(const std::string& pane) { return numberAfter(pane, "Samples: "); }
    // Waits until the window has taken at least `count` samples (at a tenth of
    // a second each, one count shows too briefly to be caught); the pane then.
    std::string waitSamples(int count)
    {
        std::string pane;
        // EXPECT rather than ASSERT, so a window that never reaches the count still reports and
        // hands back the last pane it read.
        EXPECT_GE(waitNumberAfter(*tmux, "Samples: ", [&](int n) { return n >= count; }, pane, redrawMs), count)
            << "the window's status line shows " << count << " samples or more\n" << pane;
        return pane;
    }
    // ESC out of a window; the menu is back.
    void closeWindow()
    {
        tmux->sendKeys("Escape");
        // The status line goes first, then the menu title has to be back, so the next key reaches
        // the menu and not the closing window.
        ASSERT_TRUE(waitGone("Samples:")) << tmux->capture();
        ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        // Names starting with '.' are skipped, which drops "." and ".."; a directory that cannot
        // be opened yields an empty list.
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    out.emplace_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    // Log files are read from the fixture's directory, where the console was started.
    std::string Read(const std::string& name) const { return ReadAll(dir + "/" + name); }
    // The log's lines after its column header line.
    static std::vector<std::string> Rows(const std::string& log, const std::string& header)
    {
        std::vector<std::string> rows;
        // Only the first match of the header counts; without it no rows are returned.
        size_t at = log.find(header);
        if (at == std::string::npos)
            return rows;
        at += header.size();
        // Each row loses its '\n', and trailing text with no final newline is not returned. For
        // example, "H\na\nb\n" with header "H\n" gives {"a", "b"}.
        for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            rows.push_back(log.substr(at, end - at));
        return rows;
    }

};

// The "│" prefix matches only a menu row's left border, so a title or status text with the same
// words is not counted. Default mode has the sample rate and logging items but no driver
// statistics; -QUENTRAX adds driver statistics; a controller with no disks loses the logical and
// physical drive items.
TEST_F(mirvaneStatisticsTest, MenuItemsFollowTheModeAndTheController)
{
    const struct {
        const char* args;
        const std::string* scenario;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {"", nullptr, {"│Logical Drives", "│Physical Drives", "│Cache statistics", "│Sample rate", "│Logging On/Off"},
         {"│Host Drives", "│Driver statistics"}},
        {"-QUENTRAX", nullptr, {"│Logical Drives", "│Physical Drives", "│Driver statistics"}, {"│Host Drives"}},
        {"-QUENTRAX", &noDisks, {"│Cache statistics", "│Driver statistics"},
         {"│Host Drives", "│Logical Drives", "│Physical Drives"}},
    };
    for (const auto& c : cases) {
        open(c.args, c.scenario ? *c.scenario : "");
        // Every item of a case is checked against one settled capture, so all of them see the same
        // screen.
        const std::string pane = stillPane();
        for (const std::string& item : c.shown)
            EXPECT_NE(pane.find(item), std::string::npos) << c.args << item << pane;
        for (const std::string& item : c.hidden)
            EXPECT_EQ(pane.find(item), std::string::npos) << c.args << item << pane;
    }
}

TEST_F(mirvaneStatisticsTest, SampleRateIsAskedWithinItsBounds)
{
    open("");
    tmux->sendKeys("s");
    ASSERT_TRUE(tmux->waitFor("New Sample Rate (in sec.): 2 ")) << tmux->capture();
    // Too large, too small and non-numeric input each get the same bounds message.
    for (const char* wrong : {"11", "0", "x"}) {
        tmux->sendKeys({"-N 3 Delete", std::string("-l ") + wrong, "Enter"});
        ASSERT_TRUE(tmux->waitFor("Sample rate must be between 1 and 10 !")) << wrong << tmux->capture();
        // Any key dismisses the message and goes back to the prompt, which still holds the
        // rejected text; the next round clears it again.
        tmux->sendKeys("x");
        ASSERT_TRUE(waitGone("Sample rate must be")) << tmux->capture();
    }
    tmux->sendKeys({"-N 3 Delete", "-l 5", "Enter"});
    ASSERT_TRUE(waitGone("New Sample Rate")) << tmux->capture();
    tmux->sendKeys("s");
    ASSERT_TRUE(tmux->waitFor("New Sample Rate (in sec.): 5 ")) << "50 tenths shown as 5" << tmux->capture();
    tmux->sendKeys("Escape");
    ASSERT_TRUE(waitGone("New Sample Rate")) << tmux->capture();

    open("-QUENTRAX");
    tmux->sendKeys("s");
    // With -QUENTRAX the period is asked in tenths, and its bound rises to 100.
    ASSERT_TRUE(tmux->waitFor("New Sample Rate (in 1/10s): ")) << tmux->capture();
    tmux->sendKeys({"-N 3 Delete", "-l 101", "Enter"});
    ASSERT_TRUE(tmux->waitFor("Sample rate must be between 1 and 100 !")) << tmux->capture();
    // 100 is the upper bound itself and is accepted.
    tmux->sendKeys({"x", "-N 3 Delete", "-l 100", "Enter"});
    ASSERT_TRUE(waitGone("New Sample Rate")) << tmux->capture();
}

TEST_F(mirvaneStatisticsTest, DriveWindowShowsRatesTotalAndStatusLine)
{
    // The per-disk rows below follow from these rates: 100 blocks of 512 bytes read per second is
    // 51200 bytes, shown as 51, and 50 blocks written is 25600 bytes, shown as 25.
    controls = {"statrate 0 2 3 100 50"};
    open("-QUENTRAX");
    // A period of one tenth makes samples arrive fast enough for two of them within redrawMs.
    setPeriod("1");
    tmux->sendKeys("p");
    const std::string pane = waitSamples(2);
    // The title is checked for its column, 27, and not only for its presence.
    EXPECT_EQ(paneLine(pane, 4).find("Physical Drive Statistics"), 27u) << pane;
    // Four disks at 100 blocks of 512 bytes and 2 and 3 operations per second.
    for (int row : {7, 10, 13, 16}) {
        EXPECT_EQ(paneLine(pane, row), "Read:       51     2") << row << pane;
        EXPECT_EQ(paneLine(pane, row + 1), "Write:      25     3") << row << pane;
    }
    EXPECT_NE(paneLine(pane, 9).find("          SCSI-A ID:0   KZM     VIRTUAL DISK"), std::string::npos) << pane;
    // The TOTAL row sums the four shown disks: 8 read operations are 4 × 2 and, on the next line,
    // 12 write operations are 4 × 3.
    EXPECT_EQ(paneLine(pane, 21), "Read:      204     8 ██") << pane;
    EXPECT_EQ(paneLine(pane, 22), "Write:     100    12 █") << pane;
    EXPECT_EQ(paneLine(pane, 23), "          TOTAL");
    // Row 24 is the last of a 25-line screen and holds the window's status line.
    EXPECT_EQ(paneLine(pane, 24).find(" Ctr: KZM8530RZ on Local_Sys; Samples: "), 0u) << pane;
    EXPECT_NE(paneLine(pane, 24).find(", Log: Off, ↑↓←→: Scroll/Scale"), std::string::npos) << pane;
    closeWindow();
    // After the window closes, the same row shows the menu's own controller line, cut short with
    // "..".
    EXPECT_TRUE(rowStarts(24, "[PCI 2/1]: KZM8530RZ on Loca..")) << tmux->capture();
}

// Host drive 5 lies on logical drive 0: its bar moves with the rates like
// every drive's, under its own number.
TEST_F(mirvaneStatisticsTest, HostDriveWindowShowsAHostDriveNumberedApartFromItsCarrier)
{
    const std::string oneHostDrive = R"({"controllers": [{"entry": 0, "channels": [{"kind": 2,
      "devices": [{"target": 0}]}], "logicalDrives": [{"number": 0, "type": 0, "name": "DISK_0", "members": [[0, 0]]}]}]})";
    controls = {"hostdrive 0 0 5 2048", "statrate 0 2 3 100 50"};
    open("-QUENTRAX", oneHostDrive);
    setPeriod("1");
    tmux->sendKeys("h");
    const std::string pane = waitSamples(2);
    EXPECT_EQ(paneLine(pane, 4).find("Host Drive Statistics"), 29u) << pane;
    EXPECT_EQ(paneLine(pane, 7), "Read:       51     2") << pane;
    EXPECT_EQ(paneLine(pane, 8), "Write:      25     3") << pane;
    // The label carries the host drive's number 5, not the name DISK_0 of the logical drive under
    // it.
    EXPECT_NE(paneLine(pane, 9).find("HOST_5"), std::string::npos) << pane;
    closeWindow();
}

TEST_F(mirvaneStatisticsTest, ScrollMarksPagesAndScaleKeys)
{
    open("-QUENTRAX", manyDisks);
    tmux->sendKeys("p");
    // "Samples: 0," appears with the first draw, before any sample is taken.
    ASSERT_TRUE(tmux->waitFor("Samples: 0,")) << tmux->capture();
    // Each row is waited for until it starts as expected: the marks are
    // drawn after the lines they mark.
    EXPECT_TRUE(rowStarts(6, "  ")) << tmux->capture();
    // Rows 6 and 20 hold the scroll marks: ↑ when disks lie above the view, ↓ when disks lie below
    // it. Six disks in four slots start with only ↓.
    EXPECT_TRUE(rowStarts(20, " ↓")) << tmux->capture();
    EXPECT_NE(waitRow(9, "ID:0 ").find("ID:0 "), std::string::npos) << tmux->capture();
    tmux->sendKeys("PageDown");
    ASSERT_TRUE(tmux->waitFor("ID:5 ")) << tmux->capture();
    // Disk rows start every three lines (9, 12, 15, 18), so after PageDown the view shows IDs 2 to
    // 5 rather than a partly empty page, and the ↓ mark goes away.
    EXPECT_NE(waitRow(9, "ID:2 ").find("ID:2 "), std::string::npos) << "a page moves only to the last disk"
                                                                   << tmux->capture();
    EXPECT_NE(waitRow(18, "ID:5 ").find("ID:5 "), std::string::npos) << tmux->capture();
    EXPECT_TRUE(rowStarts(20, "  ")) << tmux->capture();
    // Up scrolls by one disk, which leaves disks both above and below, so both marks show.
    tmux->sendKeys("Up");
    EXPECT_NE(waitRow(9, "ID:1 ").find("ID:1 "), std::string::npos) << tmux->capture();
    EXPECT_TRUE(rowStarts(6, " ↑")) << tmux->capture();
    EXPECT_TRUE(rowStarts(20, " ↓")) << tmux->capture();

    // Scale 4 to 10 and no further; then down to 0 and no further.
    const std::string top10 = " 0   50   100  150  200  250  300  350  400  450  500 MB/s";
    // Starting at scale 4, eight steps would reach 12; the axes must stop at 10. Later, twelve
    // steps down from 10 would reach -2 and must stop at 0.
    tmux->repeatKey("Right", 8);
    EXPECT_NE(waitRow(19, top10).find(top10), std::string::npos) << "both axes" << tmux->capture();
    EXPECT_NE(waitRow(5, top10).find(top10), std::string::npos) << tmux->capture();
    // A settled capture after the keys shows that the extra presses did not move the scale past
    // its end.
    EXPECT_NE(paneLine(stillPane(), 5).find(top10), std::string::npos) << "it stays at 10" << tmux->capture();
    const std::string top0 = "  0   20   40   60   80   100  120  140  160  180  200 KB/s";
    tmux->repeatKey("Left", 12);
    EXPECT_NE(waitRow(19, top0).find(top0), std::string::npos) << "both axes" << tmux->capture();
    EXPECT_NE(waitRow(5, top0).find(top0), std::string::npos) << tmux->capture();
    EXPECT_NE(paneLine(stillPane(), 5).find(top0), std::string::npos) << "it stays at 0" << tmux->capture();
    // substr(0, 4) covers one space plus the three UTF-8 bytes of the arrow.
    EXPECT_EQ(waitRow(6, " ↑").substr(0, 4), " ↑") << "the marks stay after a new scale" << tmux->capture();
    EXPECT_EQ(waitRow(20, " ↓").substr(0, 4), " ↓") << tmux->capture();
    closeWindow();
}

TEST_F(mirvaneStatisticsTest, EscapeAfterQueuedKeysEndsTheWindowAfterThem)
{
    open("-QUENTRAX");
    // A period of 30 tenths (three seconds) leaves the window waiting between samples while Right
    // Right Escape are queued.
    setPeriod("30");
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Samples: 0,")) << tmux->capture();
    tmux->sendKeys("Right Right Escape");
    ASSERT_TRUE(waitGone("Samples:")) << tmux->capture();
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Samples: 0,")) << tmux->capture();
    // The window is reopened to see the scale, so this also shows that the scale chosen in one
    // window carries over to the next one.
    EXPECT_NE(waitRow(5, "0.0  2.0  4.0").find("0.0  2.0  4.0"), std::string::npos)
        << "both keys before ESC moved the scale" << tmux->capture();
    closeWindow();
}

TEST_F(mirvaneStatisticsTest, DriveLogOfTwoDisksOnOlderFirmware)
{
    controls = {"statrate 1 2 3 100 50"};
    // Controller entry 1 is the older-firmware controller, so the rates are set on entry 1 as
    // well.
    open("-QUENTRAX", "", 1);
    setPeriod("1");
    loggingOn();
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Logfile: physstat.log")) << tmux->capture();
    // Enter accepts the prefilled name physstat.log, which is then written into the fixture's
    // directory.
    tmux->sendKeys("Enter");
    waitSamples(3);
    EXPECT_TRUE(tmux->waitFor("Log: On,"));
    closeWindow();
    const std::string log = Read("physstat.log");
    EXPECT_EQ(log.find("Physical Drive Statistics\n\nController: KZM6117RD on Local_Sys\nTime:       "), 0u) << log;
    const std::string legend =
        "Transfer rates in KB/s.\nRead = Read Transfer Rate; Wrt = Write Transfer Rate.\nTime = Time interval\n";
    EXPECT_NE(log.find("\n\nD1:\tSCSI-A ID:0   "), std::string::npos) << log;
    EXPECT_NE(log.find("\nD2:\tSCSI-A ID:1   "), std::string::npos) << log;
    EXPECT_NE(log.find(legend), std::string::npos) << log;
    const std::vector<std::string> rows =
        Rows(log, "\n Time [ms]   D1 Read    D1 Wrt   D2 Read    D2 Wrt  Sum Read   Sum Wrt\n");
    ASSERT_GE(rows.size(), 3u) << log;
    for (const std::string& row : rows)
        EXPECT_EQ(row, "      1000        51        25        51        25       102        50") << log;
}

TEST_F(mirvaneStatisticsTest, LogicalCacheAndDriverLogs)
{
    controls = {"statrate 0 2 3 100 50", "cacherate 0 10 4 5 2 1 1"};
    open("-QUENTRAX");
    setPeriod("1");
    loggingOn();
    tmux->sendKeys("l");
    ASSERT_TRUE(tmux->waitFor("Logfile: logstat.log")) << tmux->capture();
    tmux->sendKeys("Enter");
    waitSamples(2);
    EXPECT_TRUE(tmux->waitFor("Log. Drive: 0   Name: DISK_0")) << tmux->capture();
    closeWindow();
    const std::string logical = Read("logstat.log");
    EXPECT_EQ(logical.find("Logical Drive Statistics\n\n"), 0u) << logical;
    EXPECT_NE(logical.find("\nD1:\tLog. Drive: 0   Name: DISK_0    Size:   2048 MB\n"), std::string::npos) << logical;
    std::vector<std::string> rows = Rows(logical, "\n Time [ms]   D1 Read    D1 Wrt  Sum Read   Sum Wrt\n");
    ASSERT_GE(rows.size(), 2u) << logical;
    // The logical drive shows the same 51 and 25 as a single disk carrying it.
    EXPECT_EQ(rows[0], "      1000        51        25        51        25") << logical;

    tmux->sendKeys("c");
    ASSERT_TRUE(tmux->waitFor("Logfile: cachstat.log")) << tmux->capture();
    tmux->sendKeys("Enter");
    std::string pane = waitSamples(2);
    EXPECT_EQ(paneLine(pane, 6).find("Data      Cache:  on     Delayed Write:  on"), 0u) << pane;
    EXPECT_EQ(paneLine(pane, 15).find("Parity    Cache:  on     Delayed Write:  on"), 0u) << pane;
    // The cache window's status line differs from the drive windows (commas with two spaces, "Log:
    // ON"), and its count is taken from the same pane, so the comparison does not depend on how
    // many samples were taken.
    EXPECT_EQ(paneLine(pane, 24),
              " Ctr: KZM8530RZ on Local_Sys,  Samples: " + std::to_string(samplesIn(pane)) + ",  Log: ON")
        << pane;
    closeWindow();
    const std::string cache = Read("cachstat.log");
    EXPECT_EQ(cache.find("Cache statistics\n\n"), 0u) << cache;
    EXPECT_NE(cache.find("Cache Wr = Cache Writes\n"), std::string::npos) << cache;
    rows = Rows(cache, "\n Time [ms]    Rd Hit   Wrt Hit  Drty Buf      Repl  Flush Wr  Cache Wr\n");
    ASSERT_GE(rows.size(), 2u) << cache;
    // Data and parity: 5 of 10 reads and 2 of 4 writes hit, every used buffer is dirty.
    EXPECT_EQ(rows[0], "      1000        50        50       100        50        50       100         0         0         0")
        << cache;
    // Only the last column differs between the first two rows.
    EXPECT_EQ(rows[1], "      1000        50        50       100        50        50       100         0         0         4")
        << cache;

    // The local driver module does not serve the driver statistics: the
    // window says so once and closes; its log has the header only.
    tmux->sendKeys("d");
    ASSERT_TRUE(tmux->waitFor("Logfile: drvrstat.log")) << tmux->capture();
    tmux->sendKeys("Enter");
    ASSERT_TRUE(tmux->waitFor("Driver statistics")) << tmux->capture();
    ASSERT_TRUE(tmux->waitFor("Error: Return code = 0x80000003 !")) << tmux->capture();
    // Any key dismisses the error, after which the window closes by itself.
    tmux->sendKeys("x");
    ASSERT_TRUE(waitGone("Error: Return code = 0x80000003 !")) << tmux->capture();
    // The menu item bears the window's title, so no screen line tells that
    // the window has closed its log: the log itself does.
    const std::string header =
        "\n Time [ms]    IO cur    IO max   Req cur   Req max   Cmd cur   Cmd max   SCG cur   SCG max\n";
    std::string driver;
    // The log counts as closed once it ends with its column header, meaning no data row was
    // written after the header; the polling gives up after redrawMs.
    ASSERT_TRUE(kzmtest::waitUntil(
        [&] {
            driver = Read("drvrstat.log");
            return driver.size() >= header.size() && driver.substr(driver.size() - header.size()) == header;
        },
        redrawMs))
        << driver;
    EXPECT_EQ(driver.find("Driver statistics\n\n"), 0u) << driver;
    ASSERT_TRUE(tmux->waitFor(" View Statistics ")) << tmux->capture();
}

TEST_F(mirvaneStatisticsTest, ALogThatCannotBeWrittenStopsWithAMessage)
{
    open("-QUENTRAX");
    setPeriod("1");
    loggingOn();
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Logfile: physstat.log")) << tmux->capture();
    // The typed name replaces the prefilled physstat.log.
    typeInput("/dev/full");  // opens, takes no byte
    ASSERT_NO_FATAL_FAILURE(dismiss("Could not write the log file."));
    EXPECT_TRUE(tmux->waitFor("Log: Off,")) << tmux->capture();
    // The window samples on, without its log and without saying it again.
    std::string pane;
    // A predicate that always holds just reads the count shown now, as a base for waiting on later
    // samples.
    const int shown = waitNumberAfter(*tmux, "Samples: ", [](int) { return true; }, pane, redrawMs);
    ASSERT_GE(shown, 0) << "the window's status line shows its sample count\n" << pane;
    // Three more samples show that sampling went on after the log failed.
    pane = waitSamples(shown + 3);
    EXPECT_NE(pane.find("Log: Off,"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Could not write the log file."), std::string::npos) << pane;
    closeWindow();
}

TEST_F(mirvaneStatisticsTest, AnEmptyLogFileNameRunsWithoutLogging)
{
    open("-QUENTRAX");
    loggingOn();
    tmux->sendKeys("p");
    ASSERT_TRUE(tmux->waitFor("Logfile: physstat.log")) << tmux->capture();
    // Twelve Deletes clear "physstat.log", which has exactly twelve characters, leaving an empty
    // name.
    tmux->sendKeys({"-N 12 Delete", "Enter"});
    ASSERT_TRUE(tmux->waitFor("Log: Off,")) << tmux->capture();
    closeWindow();
    // The message after << is only evaluated when the expectation fails, and then the list is not
    // empty, so front() has an element.
    EXPECT_TRUE(Files().empty()) << Files().front();
}

}  // namespace
}  // namespace tui::testing
