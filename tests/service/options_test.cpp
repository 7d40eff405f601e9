/*
 * Tests command-line scanning by running scan_options on argument lists and comparing the returned
 * action, the filled ServiceOptions and the exact text written to standard output and error. scan
 * prefixes the program name, builds a null-terminated argv that points into the strings, and hands
 * two temporary files in place of the real streams. drain then reads each file back from its start
 * and closes it, so every run starts from fresh, empty streams. The last test passes a scanned
 * result through apply_options to show that only given values change the settings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

namespace {

// The outcome of one run: the action returned, the options it filled, and everything printed to
// standard output and to standard error.
struct Scan {
    OptionAction action;
    ServiceOptions opts;
    std::string out, err;
};

// Writing leaves the file position at the end, so the rewind is needed before reading anything
// back; the file is closed here, so each temporary file serves one run only.
std::string drain(FILE* f)
{
    std::string s;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// Taken by value, so inserting the program name and handing out data() pointers never touches the
// caller's list; argv points into args, which stays alive until scan_options returns.
Scan scan(std::vector<std::string> args)
{
    // The same name heads every error message checked below, as in "dulm: option unknown: x".
    args.insert(args.begin(), "dulm");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // A null pointer closes argv, as in main's; argc counts only the strings, so {"-l", "2"} gives
    // 3.
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Scan s;
    s.action = scan_options(static_cast<int>(args.size()), argv.data(), s.opts, out, err);
    s.out = drain(out);
    s.err = drain(err);
    return s;
}

// Help output always opens with this line; RefusalsTable uses it to tell whether help followed an
// error message.
const std::string helpFirstLine = "Tarvo RAID Configuration Service - version 1.12.00 - Nov  6 2002\n";

TEST(Options, ValueAfterSeparatorOrAsNextArgument)
{
    // The same two values given in all three ways: as the next argument, after '=' and after ':'.
    for (auto args : {std::vector<std::string>{"-l", "2", "-c", "5"}, {"-l=2", "-c=5"}, {"-l:2", "-c:5"}}) {
        Scan s = scan(args);
        ASSERT_EQ(s.action, OptionAction::Continue) << args[0];
        EXPECT_EQ(s.opts.logLevel, 2);
        EXPECT_EQ(s.opts.maxConnections, 5);
        EXPECT_TRUE(s.opts.lGiven && s.opts.cGiven);
        EXPECT_FALSE(s.opts.iGiven || s.opts.fGiven);
    }
    Scan s = scan({"-f", "/tmp/x.conf", "-i", "-3"});
    ASSERT_EQ(s.action, OptionAction::Continue);
    EXPECT_STREQ(s.opts.configPath, "/tmp/x.conf");
    // "-3" after -i is taken as its value rather than as an option, so a negative interval is
    // accepted.
    EXPECT_EQ(s.opts.pollInterval, -3);
}

// A value written straight after its letter is read whole; after '=', ':'
// or a blank, from the character after it.
TEST(Options, ValueStraightAfterTheLetterIsReadWhole)
{
    const struct {
        std::string arg;
        // A pointer to member lets one table check maxConnections, pollInterval or logLevel with a
        // single loop.
        int ServiceOptions::*field;
        int value;
    } numbers[] = {
        {"-c15", &ServiceOptions::maxConnections, 15}, {"-c5", &ServiceOptions::maxConnections, 5},
        {"-c=15", &ServiceOptions::maxConnections, 15}, {"-c:15", &ServiceOptions::maxConnections, 15},
        {"-c 15", &ServiceOptions::maxConnections, 15}, {"-i10", &ServiceOptions::pollInterval, 10},
        {"-i-1", &ServiceOptions::pollInterval, -1},    {"-i+7", &ServiceOptions::pollInterval, 7},
        {"-i=-1", &ServiceOptions::pollInterval, -1},   {"-l2", &ServiceOptions::logLevel, 2},
        {"-l:3", &ServiceOptions::logLevel, 3},
    };
    for (const auto& c : numbers) {
        Scan s = scan({c.arg});
        ASSERT_EQ(s.action, OptionAction::Continue) << c.arg << ": " << s.err;
        EXPECT_EQ(s.opts.*(c.field), c.value) << c.arg;
    }
    const struct {
        std::string arg, path;
    } paths[] = {
        {"-f/etc/x.conf", "/etc/x.conf"}, {"-f=/etc/x.conf", "/etc/x.conf"}, {"-f:/etc/x.conf", "/etc/x.conf"},
        {"-fx.conf", "x.conf"},           {"-f./x.conf", "./x.conf"},        {"-f-x.conf", "-x.conf"},
    };
    for (const auto& c : paths) {
        Scan s = scan({c.arg});
        ASSERT_EQ(s.action, OptionAction::Continue) << c.arg << ": " << s.err;
        EXPECT_EQ(std::string(s.opts.configPath), c.path) << c.arg;
    }
    // The length limit holds for the value as read: 80 characters straight after -f.
    EXPECT_EQ(scan({"-f" + std::string(80, 'p')}).action, OptionAction::Continue);
    // The 80-character limit counts only the value and not the "-f" before it, so 81 characters
    // fail while 80 pass.
    EXPECT_EQ(scan({"-f" + std::string(81, 'p')}).err, "dulm: `-f' option too long.\n");
}

// One refused command line with the action it must produce, its exact error text, and whether help
// has to follow.
struct Refusal {
    std::vector<std::string> args;
    OptionAction action;
    std::string err;   // exact standard error text
    bool help;         // the help text follows on standard output
};

TEST(Options, RefusalsTable)
{
    // One character over the 80 that a path may hold.
    const std::string f81(81, 'p');
    const Refusal cases[] = {
        {{"-l4"}, OptionAction::ExitFail, "dulm: `-l' option only valid between 1 and 3.\n", true},
        {{"-c25"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-c=25"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-cx5"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-i5s"}, OptionAction::ExitFail, "dulm: `-i' option needs a number of seconds.\n", true},
        {{"-l="}, OptionAction::ExitFail, "dulm: `-l' option only valid between 1 and 3.\n", true},
        {{"-l", "4"}, OptionAction::ExitFail, "dulm: `-l' option only valid between 1 and 3.\n", true},
        {{"-l", "2x"}, OptionAction::ExitFail, "dulm: `-l' option only valid between 1 and 3.\n", true},
        {{"-c", "0"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-c", "21"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-c", "99999999999999999999"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-i", "5s"}, OptionAction::ExitFail, "dulm: `-i' option needs a number of seconds.\n", true},
        {{"-i", ""}, OptionAction::ExitFail, "dulm: `-i' option needs a number of seconds.\n", true},
        {{"-f", f81}, OptionAction::ExitFail, "dulm: `-f' option too long.\n", true},
        {{"-i", "1", "-i", "2"}, OptionAction::ExitFail, "dulm: `-i' option given more than once\n", true},
        {{"-l", "1", "-l", "2"}, OptionAction::ExitFail, "dulm: `-l' option given more than once\n", true},
        {{"-f", "a", "-f", "b"}, OptionAction::ExitFail, "dulm: `-f' option given more than once\n", true},
        {{"-c", "1", "-c=2"}, OptionAction::ExitFail, "dulm: `-c' option given more than once\n", true},
        // A value-taking option given last has no value.
        {{"-l"}, OptionAction::ExitFail, "dulm: `-l' option only valid between 1 and 3.\n", true},
        {{"-c"}, OptionAction::ExitFail, "dulm: `-c' option only valid between 1 and 20.\n", true},
        {{"-f"}, OptionAction::ExitFail, "dulm: `-f' option needs a file name.\n", true},
        {{"-i"}, OptionAction::ExitFail, "dulm: `-i' option needs a number of seconds.\n", true},
        {{"-x", "-h"}, OptionAction::ExitFail, "dulm: option unknown: x\n", false},
        {{"-L", "1"}, OptionAction::ExitFail, "dulm: option unknown: L\n", false},
        {{"config"}, OptionAction::Invalid, "dulm: invalid command line option 'config'.\n", false},
        {{"-"}, OptionAction::Invalid, "dulm: invalid command line option '-'.\n", false},
    };
    for (const auto& c : cases) {
        Scan s = scan(c.args);
        EXPECT_EQ(s.action, c.action) << c.args[0];
        EXPECT_EQ(s.err, c.err) << c.args[0];
        // rfind with position 0 is a starts-with test; unknown options and invalid arguments
        // expect no help after the message.
        EXPECT_EQ(s.out.rfind(helpFirstLine, 0) == 0, c.help) << c.args[0];
    }
}

TEST(Options, PathOfEightyCharactersIsAccepted)
{
    Scan s = scan({"-f", std::string(80, 'p')});
    ASSERT_EQ(s.action, OptionAction::Continue);
    EXPECT_EQ(std::string(s.opts.configPath), std::string(80, 'p'));
}

TEST(Options, HelpAndVersionEndBeforeLaterArguments)
{
    // -h ends the scan at once, so the unknown -x after it is never reported and standard error
    // stays empty.
    Scan h = scan({"-h", "-x"});
    EXPECT_EQ(h.action, OptionAction::ExitOk);
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.out, helpFirstLine +
                         "Usage: dulm [OPTIONS]...\n  -h             Print help and exit.\n"
                         "  -v             Print version and exit.\n  -f <file>      Configuration file.\n"
                         "                 Default is '/etc/dulm.conf'.\n"
                         "  -i <int>       Event polling interval in seconds.\n"
                         "                 Default is 5.\n"
                         "  -l <int>       Logging level (1..3). Default is 1.\n"
                         "  -c <int>       Max. allowed connections. Default is 10.\n");
    // -v likewise ignores the stray argument after it and prints only the version line.
    Scan v = scan({"-v", "junk"});
    EXPECT_EQ(v.action, OptionAction::ExitOk);
    EXPECT_EQ(v.out, "dulm v1.12.00 - Nov  6 2002\n");
}

TEST(Options, GivenValuesReachTheSettings)
{
    // The settings start untouched; with only -c given, maxConnections becomes 3 while the other
    // fields keep the values checked below.
    ServiceSettings s;
    Scan only = scan({"-c", "3"});
    apply_options(only.opts, s);
    EXPECT_EQ(s.maxConnections, 3);
    EXPECT_EQ(s.logLevel, 1);
    EXPECT_EQ(s.pollInterval, 5);
    EXPECT_STREQ(s.configPath, "/etc/dulm.conf");
    EXPECT_STREQ(s.trapCommunity, "brantu");
}

}  // namespace
