/*
 * Reads configuration files written to a scratch file and checks the lists and settings that
 * result, or the line and message of the first error. Each read clears the user, group, rule and
 * target lists and the settings before it parses, so no case sees another's results. The cases
 * cover line counting, the limits on line and word length, how unprintable text is quoted in
 * messages, which address patterns are accepted, and what config_has_work reports.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "config_file.h"
#include "net_socket.h"

namespace {

// Writes a configuration file of its own and reads it into the lists.
struct ConfigFixture : ::testing::Test {
    std::string path;
    ConfigError err;

    // Makes an empty scratch file whose path every read uses.
    ConfigFixture()
    {
        char tmpl[] = "/tmp/dulmcfgXXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        settings_reset();
        config_free_lists();
    }
    ~ConfigFixture() override
    {
        unlink(path.c_str());
        config_free_lists();
        settings_reset();
    }
    // Rewrites the file with the given text, clears the lists and settings, and points the
    // configuration path at the file. It returns read_config_file's result: 0 when the file is
    // read and 1 on an error, whose line and message go into err.
    int read(const std::string& text)
    {
        config_free_lists();
        settings_reset();
        FILE* f = std::fopen(path.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::snprintf(g_settings.configPath, sizeof g_settings.configPath, "%s", path.c_str());
        return read_config_file(err);
    }
};

struct BadFile {
    std::string text;
    int line;
    std::string message;
};

TEST_F(ConfigFixture, EveryErrorWithItsLine)
{
    // An execute line of 521 characters is refused, although the auth case below shows that an
    // ordinary line of 1023 characters is read.
    const std::string longExec = "execute " + std::string(513, 'e') + "\n";
    // Lines count from 1, and comment and empty lines count too. Only '#' in the first column
    // starts a comment, and keywords must be lower case. In quoted text, CR shows as \r, other
    // bytes below 0x20 and bytes from 0x7f up show as \x and two hex digits, and a backslash is
    // doubled.
    const BadFile cases[] = {
        {"frobnicate yes\n", 1, "Invalid keyword 'frobnicate'"},
        {"# c\n\nauth x\n\nfoo bar\n", 5, "Invalid keyword 'foo'"},  // comments and empty lines count
        {"#ok\n #not a comment\n", 2, "Invalid keyword '#not'"},
        {"User bob access full\n", 1, "Invalid keyword 'User'"},
        {"user\n", 1, "Expecting user name"},
        {"user bob\n", 1, "Expecting user name"},
        {"group\n", 1, "Expecting group name"},
        {"group staff\n", 1, "Expecting group name"},
        {"user bob acess full\n", 1, "Expecting 'access'"},
        {"user bob \n", 1, "Expecting 'access'"},
        {"user bob access\n", 1, "Expecting 'readonly' or 'full'"},
        {"group g access   \n", 1, "'' is no valid access type"},
        {"user bob access Full\n", 1, "'Full' is no valid access type"},
        // Quoted text of the file shows what cannot be seen.
        {"user bob access full\r\n", 1, "'full\\r' is no valid access type"},  // CR LF line ends
        {"auth x\r\nuser\x1b[2Jbob access full\n", 2, "Invalid keyword 'user\\x1b[2Jbob'"},
        {"user bob access f\\ull\n", 1, "'f\\\\ull' is no valid access type"},
        {"group g access \x7f\xc3\xa9\n", 1, "'\\x7f\\xc3\\xa9' is no valid access type"},
        // A long line is refused whole and counts as one line.
        {"auth x\n" + std::string(1024, 'a') + "\nuser bob access full\n", 2, "Line too long"},
        {"user " + std::string(1100, ' ') + " bob access full\n", 1, "Line too long"},
        {"#" + std::string(2000, 'c') + "\n\nfoo\n", 3, "Invalid keyword 'foo'"},
        {"auth " + std::string(1018, 'a') + "\n" + "x" + std::string(1021, ' ') + "y", 2, "Invalid keyword 'x'"},
        {"target\n", 1, "Expecting a SNMP trap target"},
        {"community\n", 1, "Expecting a SNMP trap community"},
        {"executeuser \n", 1, "Expecting a user"},
        {"\n" + longExec, 2, "Line too long"},
        {"allow\n", 1, "Expecting IP-address or '*'"},
        {"user a access full\ndeny   \t\n", 2, "Expecting IP-address or '*'"},
        {"user a access full\nbogus", 2, "Invalid keyword 'bogus'"},  // last line without a newline
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), 1) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_EQ(std::string(err.message), c.message) << c.text;
    }
}

TEST_F(ConfigFixture, MissingFileIsLineZero)
{
    std::snprintf(g_settings.configPath, sizeof g_settings.configPath, "/nonexistent/dulm.conf");
    EXPECT_EQ(read_config_file(err), 1);
    EXPECT_EQ(err.line, 0);
    EXPECT_STREQ(err.message, "Could not open file '/nonexistent/dulm.conf'");
}

// However long a comment is, no part of it is read as a rule.
TEST_F(ConfigFixture, LongCommentStaysAComment)
{
    // The pads put the rule text inside each comment on either side of 1023 characters, the
    // longest line that is read, and past twice that. In every case alice is the only user read.
    for (size_t pad : {1021u, 1022u, 1023u, 2046u, 5000u}) {
        const std::string comment = "#" + std::string(pad, '-') + "user mallory access full\n";
        ASSERT_EQ(read(comment + "user alice access readonly\n" + comment), 0) << pad;
        ASSERT_TRUE(g_users) << pad;
        EXPECT_STREQ(g_users->name, "alice");
        EXPECT_EQ(g_users->next, nullptr) << pad;
    }
}

TEST_F(ConfigFixture, FolderIsAFileThatCannotBeRead)
{
    char tmpl[] = "/tmp/dulmcfgdirXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::snprintf(g_settings.configPath, sizeof g_settings.configPath, "%s", tmpl);
    EXPECT_EQ(read_config_file(err), 1);
    rmdir(tmpl);
    EXPECT_EQ(err.line, 0);
    EXPECT_EQ(std::string(err.message), "Could not open file '" + std::string(tmpl) + "'");
}

TEST_F(ConfigFixture, CommentsEmptyAndBlankLinesAreSkipped)
{
    // A line of blanks and tabs is skipped, and a bare "auth" is accepted. The second auth sets
    // the word, and an auth alone gives config_has_work nothing to do.
    ASSERT_EQ(read("# comment\n\n   \t \nauth\nauth secret\n"), 0);
    EXPECT_STREQ(g_settings.authWord, "secret");
    EXPECT_FALSE(config_has_work());
}

TEST_F(ConfigFixture, UsersAndGroupsInFileOrder)
{
    // Runs of blanks and tabs separate words, and words after the access type are ignored. The
    // users keep the order of the file.
    ASSERT_EQ(read("user  alice\t access   readonly  extra words\n"
                   "group wheel access full\n"
                   "user bob access full"),  // no newline at the end
              0);
    ASSERT_TRUE(g_users && g_users->next);
    EXPECT_STREQ(g_users->name, "alice");
    EXPECT_EQ(g_users->access, ACCESS_READ_ONLY);
    EXPECT_STREQ(g_users->next->name, "bob");
    EXPECT_EQ(g_users->next->access, ACCESS_FULL);
    EXPECT_EQ(g_users->next->next, nullptr);
    ASSERT_TRUE(g_groups);
    EXPECT_STREQ(g_groups->name, "wheel");
    EXPECT_TRUE(config_has_work());
}

TEST_F(ConfigFixture, LongWordsAreCutAtEightyScannedCharacters)
{
    const std::string name(85, 'n');
    // The cut counts the blanks after the first separator too: 10 extra blanks plus 70 characters
    // of the name make 80.
    ASSERT_EQ(read("user " + name + " access full\nuser" + std::string(11, ' ') + name + " access full\n"), 0);
    EXPECT_EQ(std::string(g_users->name), name.substr(0, 80));
    EXPECT_EQ(std::string(g_users->next->name), name.substr(0, 70));
}

TEST_F(ConfigFixture, RulesKeepTheirLineNumbers)
{
    // Rule lines count the comment and the empty lines before them: 3, 7 and 8. Each list keeps
    // the order of the file.
    ASSERT_EQ(read("user a access full\n#\nallow 10.*\n\n\n\ndeny 10.0.0.5\ndeny *\n"), 0);
    ASSERT_TRUE(g_allowRules);
    EXPECT_EQ(g_allowRules->line, 3);
    EXPECT_STREQ(g_allowRules->pattern, "10.*");
    ASSERT_TRUE(g_denyRules && g_denyRules->next);
    EXPECT_EQ(g_denyRules->line, 7);
    EXPECT_STREQ(g_denyRules->next->pattern, "*");
    EXPECT_EQ(g_denyRules->next->line, 8);
}

// A rule must be able to match some client: written as the service writes
// a peer's address, four numbers 0 to 255 without leading zeros.
TEST_F(ConfigFixture, AddressRuleThatCanMatchIsTaken)
{
    const struct {
        const char* pattern;
        const char* address;  // one client the rule matches
    } cases[] = {
        {"*", "10.1.2.3"},           {"127.*", "127.0.0.1"},       {"*.1", "10.0.0.1"},
        {"10.0.*", "10.0.7.7"},      {"192.168.1.7", "192.168.1.7"}, {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"12*", "120.0.0.1"},        {"*5", "10.0.0.255"},         {"0*", "0.1.2.3"},
        {"25*", "255.0.0.1"},        {"1.2.3.*", "1.2.3.0"},       {"1.2.3.4*", "1.2.3.4"},
        {"1.2.3.25*", "1.2.3.250"},  {"*00", "1.1.1.100"},         {"*07", "1.1.1.107"},
        {"*255", "1.1.1.255"},       {"*1.2.3.4", "11.2.3.4"},     {"*.0.0.0", "10.0.0.0"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(read(std::string("user a access full\ndeny ") + c.pattern + "\n"), 0)
            << c.pattern << ": " << err.message;
        ASSERT_TRUE(g_denyRules);
        EXPECT_STREQ(g_denyRules->pattern, c.pattern);
        EXPECT_EQ(match_address_pattern(c.pattern, c.address), 0) << c.pattern << " " << c.address;
    }
}

// A pattern no client can match is a parse error of its line, naming it.
TEST_F(ConfigFixture, AddressRuleThatCanNeverMatchIsRefused)
{
    const char* const patterns[] = {
        "127.0.0.0/8",  // a network is no pattern
        "localhost",   "::1",        "10.0.0.1000", "1.2.3.256",   "1.2.3",
        "1.2.3.4.5",   "010.0.0.1",  // leading zero: never written so
        "300.*",       "256*",       "01*",         "1.2.3.4.*",   "1.2.3.260*", ".*",
        "1..2*",       "*.256",      "*000",        "*.01",        "*.",          "*.1.2.3.4",
        "**",          "*1*",        "1*2",         "10.0.0.-1",   "10.0.0.1\r",
    };
    for (const char* pattern : patterns) {
        ASSERT_EQ(read(std::string("user a access full\n\nallow ") + pattern + "\n"), 1) << pattern;
        EXPECT_EQ(err.line, 3) << pattern;
        EXPECT_EQ(std::string(err.message), "'" + config_text_shown(pattern) +
                                                "' can match no IPv4 address (use *, 10.1.*, *.17 or 10.1.2.3)");
    }
}

TEST_F(ConfigFixture, SettingsFromTheirKeywords)
{
    // Each target is kept in file order and turns trap sending on.
    ASSERT_EQ(read("target 192.0.2.7\ntarget 192.0.2.8\ncommunity public\n"
                   "executeuser nobody\nexecute  /bin/echo %E > /tmp/x\n"),
              0);
    ASSERT_TRUE(g_targets && g_targets->next);
    EXPECT_STREQ(g_targets->address, "192.0.2.7");
    EXPECT_TRUE(g_settings.trapFlag);
    EXPECT_STREQ(g_settings.trapCommunity, "public");
    EXPECT_STREQ(g_settings.executeUser, "nobody");
    // Execute keeps everything after its keyword, the leading blank and the newline included. A
    // bare "execute" empties it.
    EXPECT_STREQ(g_settings.executeLine, " /bin/echo %E > /tmp/x\n");  // rest of the line, newline kept
    ASSERT_EQ(read("execute\n"), 0);
    EXPECT_STREQ(g_settings.executeLine, "");
    EXPECT_FALSE(config_has_work());
}

TEST_F(ConfigFixture, TargetHostNameIsResolved)
{
    // A host name is stored as the dotted address it resolves to.
    ASSERT_EQ(read("target localhost\n"), 0);
    ASSERT_TRUE(g_targets);
    EXPECT_STREQ(g_targets->address, "127.0.0.1");
}

TEST_F(ConfigFixture, OnlyRulesMeansNothingToDo)
{
    // Allow and deny rules alone give config_has_work nothing to do.
    ASSERT_EQ(read("allow *\ndeny 10.*\n"), 0);
    EXPECT_FALSE(config_has_work());
}

}  // namespace
