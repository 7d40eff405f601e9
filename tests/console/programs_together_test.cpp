// The programs as administrators run them, all at once on two controllers
// in the emulator's strict mode (a change sent without configuration access
// shows as a fault): the service watching events every second, a
// console sampling controller 0's statistics every tenth of a second, the
// tool reading controller 0 in a loop, and the tool reading, creating and
// deleting on controller 1 in another loop. Every run prints what a quiet run
// prints, every change does what it reports, and every event reaches the
// service's command.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "daemon_sandbox.h"
#include "mirvane_session.h"
#include "screen_waits.h"
#include "tool_process.h"

namespace tui::testing {
namespace {

using Args = std::vector<std::string>;

// Controller 0 of new firmware (host drive locks) with a disk drive, and
// controller 1 of old firmware (Maintenance Mode) with two free disks,
// both strict.
const std::string kStrictTwoControllers = R"({"controllers": [
  {"entry": 0, "profile": "new", "strict": true,
   "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}],
   "logicalDrives": [{"number": 0, "type": 0, "members": [[0, 0]]}]},
  {"entry": 1, "profile": "old", "strict": true,
   "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}]}]}]})";

// A run's whole outcome, for comparing with a quiet run's.
std::string Outcome(const ToolResult& r)
{
    return "exit " + std::to_string(r.exitCode) + "\n--- out\n" + r.out + "--- err\n" + r.err;
}

class programsTogetherTest : public mirvaneSession {
protected:
    std::unique_ptr<DaemonSandbox> box;
    std::string outDir;

    void TearDown() override
    {
        if (box && HasFailure())
            std::cout << "The service's records:\n" << recordsText(box->records());
        box.reset();
        mirvaneSession::TearDown();
    }

    // The service in its sandbox on the mounted emulator, reading events
    // every second, each asynchronous event's text (%E) written by its
    // command to a file of its own in outDir.
    void startService()
    {
        box = std::make_unique<DaemonSandbox>();
        box->procRoot = sim->root();
        ASSERT_EQ(chmod(box->path("").c_str(), 0755), 0);
        outDir = box->path("out");
        ASSERT_EQ(mkdir(outDir.c_str(), 0777), 0);
        ASSERT_EQ(chmod(outDir.c_str(), 0777), 0);
        const std::string script = box->path("record.sh");
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=$(mktemp " << outDir << "/run.XXXXXX) || exit 2\n"
                                 "printf '%s' \"$1\" > \"$out\"\n"
                                 "mv \"$out\" \"$out.done\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        box->config = "user admin access full\nexecuteuser admin\nexecute " + script + " %E\n";
        ASSERT_TRUE(box->start({"-l", "3", "-i", "1"}));
        ASSERT_EQ(box->foregroundExit(), 0) << box->standardError();
        ASSERT_TRUE(box->waitForRecord("Startup.")) << box->standardError();
    }

    // The event texts the command has written so far.
    std::vector<std::string> commandTexts()
    {
        std::vector<std::string> texts;
        for (const auto& e : std::filesystem::directory_iterator(outDir)) {
            if (e.path().extension() != ".done")
                continue;
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
        return texts;
    }

    // The console in administrator mode on controller 0's physical drive
    // statistics window, sampling every tenth of a second.
    void openStatisticsWindow()
    {
        ASSERT_NO_FATAL_FAILURE(launch("-QUENTRAX"));
        ASSERT_NO_FATAL_FAILURE(toStatisticsAtATenth());
        tmux->sendKeys("p");
        ASSERT_TRUE(tmux->waitFor("Samples: ", redrawMs)) << tmux->capture();
    }

    // Waits until the window's status line shows a sample count that
    // `wanted` accepts; the count (see waitNumberAfter), `pane` the screen read.
    template <class Accept>
    int waitSamples(Accept wanted, std::string& pane)
    {
        return waitNumberAfter(*tmux, "Samples: ", wanted, pane, redrawMs);
    }
};

// A loop of runs whose outcomes must each equal the expected one.
struct RunLoop {
    std::vector<std::pair<Args, std::string>> steps;  // arguments, expected outcome
    int rounds = 0;
    std::vector<std::string> wrong;  // the outcomes that differed, with their step

    void run(const std::string& root, const std::function<void()>& afterRound)
    {
        for (int round = 0; round < rounds; ++round) {
            for (size_t s = 0; s < steps.size(); ++s) {
                const std::string got = Outcome(RunTool(steps[s].first, root));
                if (got != steps[s].second)
                    wrong.push_back("round " + std::to_string(round) + " step " + std::to_string(s) + ":\n" + got);
            }
            afterRound();
        }
    }
};

TEST_F(programsTogetherTest, EveryRunMatchesAQuietRunAndEveryEventIsHandled)
{
    ASSERT_NO_FATAL_FAILURE(mount(kStrictTwoControllers));
    const std::string root = sim->root();

    // Quiet runs: controller 0's status; controller 1's status before and
    // after a host drive is made on its free disk, the create and the delete.
    const Args status0 = {"-s", "-CTR:0"}, status1 = {"-s", "-CTR:1"};
    const Args create1 = {"-c", "-CTR:1", "-RAID:S", "-DISKS:SCSI-A-1"};
    const Args delete1 = {"-d", "-CTR:1", "-HOSTDRIVE:0", "-f"};
    const ToolResult quiet0 = RunTool(status0, root);
    ASSERT_EQ(quiet0.exitCode, 0) << quiet0.err;
    RunLoop loop1;
    for (const Args& a : {status1, create1, status1, delete1})
        loop1.steps.emplace_back(a, Outcome(RunTool(a, root)));
    ASSERT_NE(loop1.steps[0].second, loop1.steps[2].second) << "the create changes the status";
    ASSERT_NE(loop1.steps[1].second.find("INFO: Host Drive #0  created."), std::string::npos) << loop1.steps[1].second;
    ASSERT_NE(loop1.steps[3].second.find("INFO: Deleting Host Drive 0 \n"), std::string::npos) << loop1.steps[3].second;
    // A second quiet round ends as the first: the loop's outcomes repeat.
    for (const auto& [a, expected] : loop1.steps)
        ASSERT_EQ(Outcome(RunTool(a, root)), expected);

    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(openStatisticsWindow());

    RunLoop loop0;
    loop0.steps.emplace_back(status0, Outcome(quiet0));
    loop0.rounds = 30;
    loop1.rounds = 8;
    // Controller 0 raises a marked event after each of its rounds.
    std::atomic<int> marks{0};
    std::thread first([&] {
        loop0.run(root, [&] {
            const int k = marks++;
            EXPECT_TRUE(sim->control("event 0 1 9 200 1 none Mark " + std::to_string(k)));
        });
    });
    std::thread second([&] { loop1.run(root, [] {}); });
    first.join();
    second.join();
    EXPECT_EQ(loop0.wrong, std::vector<std::string>{}) << "controller 0's status differed from a quiet run's";
    EXPECT_EQ(loop1.wrong, std::vector<std::string>{}) << "controller 1's runs differed from a quiet round's";

    // The console sampled all along and still does, with no error shown.
    std::string pane;
    const int seen = waitSamples([](int n) { return n > 0; }, pane);
    EXPECT_GT(seen, 0) << "the console sampled while the programs ran\n" << pane;
    EXPECT_GT(waitSamples([&](int n) { return n > seen; }, pane), seen) << "the console samples still\n" << pane;
    EXPECT_EQ(pane.find("Error"), std::string::npos) << "no error shown\n" << pane;

    // Every marked event ran the command once, and every event the service
    // received ran it (the creates and deletes raise events of their own).
    std::vector<std::string> texts;
    const auto allMarks = [&] {
        texts = commandTexts();
        box->records();  // keeps the log listener's queue from filling
        int found = 0;
        for (const std::string& t : texts)
            found += t.find(", Mark ") != std::string::npos;
        return found >= marks.load();
    };
    EXPECT_TRUE(kzmtest::waitUntil(allMarks)) << texts.size() << " command runs";
    std::multiset<std::string> marked;
    for (const std::string& t : texts)
        if (t.find(", Mark ") != std::string::npos)
            marked.insert(t);
    for (int k = 0; k < marks.load(); ++k)
        EXPECT_EQ(marked.count("Adapter 0, Mark " + std::to_string(k)), 1u) << k;
    int received = 0;
    const auto allRun = [&] {
        received = 0;
        for (const LogRecord& r : box->records())
            received += r.text.rfind("Received event # ", 0) == 0;
        texts = commandTexts();
        return received > 0 && texts.size() == static_cast<size_t>(received);
    };
    EXPECT_TRUE(kzmtest::waitUntil(allRun)) << received << " events received, " << texts.size() << " command runs";
    EXPECT_EQ(sim->state(), "") << "nothing left held, no change outside access";
}

}  // namespace
}  // namespace tui::testing
