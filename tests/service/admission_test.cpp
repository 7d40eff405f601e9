#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "admission.h"
#include "config_file.h"

namespace {

TEST(AddressPattern, MatchTable)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"192.168.*", "192.168.1.1", true},   {"192.168.*", "192.16.1.1", false},
        {"*", "10.1.2.3", true},              {"*", "", true},
        {"10.0.0.5", "10.0.0.5", true},       {"10.0.0.5", "10.0.0.50", false},
        {"10.0.0.1*", "10.0.0.12", true},     {"*.5", "10.0.0.5", true},
        {"*.5", "10.0.0.15", false},          {"*5", "10.0.0.15", true},
        {"*.5", "10.0.0.6", false},
        {"*10.0.0.5", "0.5", false},          {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_address_pattern(c.pattern, c.text) == 0, c.match) << c.pattern << " " << c.text;
}

using TextSets = std::map<std::pair<int, size_t>, std::set<std::string>>;

// Every text of at most `len` characters that a run of `count` dotted
// numbers (taken from `numbers`) begins with, the empty text among them;
// kept in `known` by count and length.
const std::set<std::string>& run_starts(const std::vector<std::string>& numbers, int count, size_t len,
                                        TextSets& known)
{
    const auto key = std::make_pair(count, len);
    if (auto at = known.find(key); at != known.end())
        return at->second;
    std::set<std::string> starts{""};
    for (const auto& n : numbers) {
        for (size_t i = 1; i <= std::min(n.size(), len); ++i)
            starts.insert(n.substr(0, i));
        if (count > 1 && n.size() < len)
            for (const auto& rest : run_starts(numbers, count - 1, len - n.size() - 1, known))
                starts.insert(n + "." + rest);
    }
    return known[key] = std::move(starts);
}

std::string reversed(std::string text) { return {text.rbegin(), text.rend()}; }

// Every pattern "text*" and "*text" of up to six characters of digits and
// dots: taken exactly when an address of the 2^32 begins or ends with it.
TEST(AddressPattern, CanMatchExactlyWhenAnAddressBeginsOrEndsWithIt)
{
    constexpr size_t LEN = 6;
    // 0 (alone or leading), 1, 2, 5 and 6 (the bounds 255 and 256) and the
    // dot. An address that begins or ends with such a text can be written
    // with these digits alone: the number cut by the text's edge is itself
    // a number (a start) or 1 and the text's digits (an end), the others 0.
    const std::string digits = "01256", alphabet = digits + ".";
    std::vector<std::string> numbers, backwards;
    for (int v = 0; v <= 255; ++v) {
        const std::string n = std::to_string(v);
        if (n.find_first_not_of(digits) == std::string::npos) {
            numbers.push_back(n);
            backwards.push_back(reversed(n));
        }
    }
    TextSets knownStarts, knownEnds;
    const auto& starts = run_starts(numbers, 4, LEN, knownStarts);
    std::set<std::string> ends;
    for (const auto& e : run_starts(backwards, 4, LEN, knownEnds))
        ends.insert(reversed(e));

    std::vector<std::string> texts{""};
    for (size_t begin = 0; begin < texts.size(); ++begin)
        if (texts[begin].size() < LEN)
            for (char c : alphabet)
                texts.push_back(texts[begin] + c);
    int wrong = 0;
    for (const auto& t : texts) {
        for (const auto& [pattern, expected] : {std::pair{t + "*", starts.count(t) == 1},
                                                std::pair{"*" + t, ends.count(t) == 1}}) {
            if (address_pattern_can_match(pattern.c_str()) != expected && ++wrong <= 10)
                ADD_FAILURE() << pattern << " taken: " << !expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct AdmissionCase {
    const char* rules;
    const char* address;
    int expected;  // 0 admitted, 1 denied
};

TEST(Admission, DecisionTable)
{
    const AdmissionCase cases[] = {
        {"", "10.9.9.9", 0},                                   // no rules at all
        {"allow 10.*\ndeny 10.0.0.5\n", "10.0.0.5", 1},        // both match: the later line wins
        {"allow 10.*\ndeny 10.0.0.5\n", "10.0.0.6", 0},
        {"deny 10.0.0.5\nallow 10.*\n", "10.0.0.5", 0},
        {"deny *.5\n", "192.168.0.5", 1},                      // suffix
        {"deny *.5\n", "192.168.0.6", 0},                      // only deny rules: implicit allow
        {"allow 127.0.0.1\n", "127.0.0.1", 0},                 // exact
        {"allow 127.0.0.1\n", "127.0.0.12", 1},                // only allow rules: implicit deny
        {"allow 127.0.0.1*\n", "127.0.0.12", 0},               // prefix
        {"allow *\ndeny 127.*\n", "127.0.0.5", 1},
        {"deny *\nallow 127.*\n", "127.0.0.5", 0},
        {"deny 10.*\nallow 11.*\n", "12.0.0.1", 0},            // implicit: first deny before first allow
        {"allow 11.*\ndeny 10.*\n", "12.0.0.1", 1},            // implicit: first allow before first deny
    };
    char tmpl[] = "/tmp/dulmadmXXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    for (const auto& c : cases) {
        settings_reset();
        config_free_lists();
        FILE* f = std::fopen(tmpl, "w");
        std::fprintf(f, "user a access full\n%s", c.rules);
        std::fclose(f);
        std::snprintf(g_settings.configPath, sizeof g_settings.configPath, "%s", tmpl);
        ConfigError err;
        ASSERT_EQ(read_config_file(err), 0) << err.message;
        ConnectionRecord rec;
        rec.sock.addr.sin_family = AF_INET;
        ASSERT_EQ(inet_pton(AF_INET, c.address, &rec.sock.addr.sin_addr), 1);
        EXPECT_EQ(check_client_address(rec), c.expected) << c.rules << c.address;
    }
    unlink(tmpl);
    config_free_lists();
    settings_reset();
}

}  // namespace
