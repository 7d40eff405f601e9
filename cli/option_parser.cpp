/*
 * Turns the command line into OptionsRecord flags. Each argument must start with OPTION_PREFIX.
 * The characters after it are read as packed flag letters until a second prefix starts a long
 * option name or a parameter letter hands the rest to ApplyParameterWord. After the loop, a set
 * error flag rejects the line. Otherwise the version, or the help of the first mode set in
 * kModeHelps order, is printed.
 */
#include "option_parser.h"

#include "help_texts.h"
#include "option_words.h"
#include "tool_identity.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using FieldPtr = int OptionsRecord::*;

struct FlagLetter {
    char letter;
    FieldPtr field;
};

struct LongOption {
    const char* name;
    FieldPtr field;
};

// 'h' and '?' both set help, and letters can be packed into one argument: "-xv" sets extended and
// version.
constexpr FlagLetter kFlagLetters[] = {
    {'h', &OptionsRecord::help},     {'?', &OptionsRecord::help},   {'v', &OptionsRecord::version},
    {'x', &OptionsRecord::extended}, {'f', &OptionsRecord::force},  {'q', &OptionsRecord::quiet},
    {'r', &OptionsRecord::reset},    {'s', &OptionsRecord::status}, {'c', &OptionsRecord::create},
    {'d', &OptionsRecord::deleteDrive},
    {'a', &OptionsRecord::assign},
};

constexpr LongOption kLongOptions[] = {
    {"help", &OptionsRecord::help},     {"version", &OptionsRecord::version},
    {"quiet", &OptionsRecord::quiet},   {"force", &OptionsRecord::force},
    {"reset", &OptionsRecord::reset},   {"status", &OptionsRecord::status},
    {"assign", &OptionsRecord::assign}, {"create", &OptionsRecord::create},
    {"delete", &OptionsRecord::deleteDrive},
};

// The help of a mode, looked for in this order.
struct ModeHelp {
    FieldPtr field;
    void (*print)();
};

constexpr ModeHelp kModeHelps[] = {
    {&OptionsRecord::assign, PrintAssignHelp},
    {&OptionsRecord::create, PrintCreateHelp},
    {&OptionsRecord::deleteDrive, PrintDeleteHelp},
    {&OptionsRecord::reset, PrintResetHelp},
    {&OptionsRecord::status, PrintStatusHelp},
};

FieldPtr FindFlag(char letter)
{
    for (const FlagLetter& f : kFlagLetters)
        if (f.letter == letter)
            return f.field;
    return nullptr;
}

// A long option must match a name exactly; there are no abbreviations.
FieldPtr FindLongOption(const char* name)
{
    for (const LongOption& l : kLongOptions)
        if (std::strcmp(l.name, name) == 0)
            return l.field;
    return nullptr;
}

enum class ArgumentResult { Next, Rejected };

// Reads the characters of one argument after its prefix.
ArgumentResult ParseArgument(OptionsRecord& o, const char* chars)
{
    for (const char* p = chars; *p != '\0'; ++p) {
        if (FieldPtr flag = FindFlag(*p)) {
            o.*flag = 1;
            continue;
        }
        // For "--help" the argument's rest is "-help": p sits on the second prefix and "help" is
        // looked up. In "-x-help" the x is taken as a flag first.
        if (*p == OPTION_PREFIX) {
            FieldPtr field = FindLongOption(p + 1);
            if (field == nullptr) {
                std::printf("%s: illegal option %s\n", PROGRAM_NAME, p + 1);
                PrintHelp();
                return ArgumentResult::Rejected;
            }
            o.*field = 1;
            return ArgumentResult::Next;
        }
        // A parameter word takes the rest of the argument: "-cCTR:1" sets create, then hands
        // "CTR:1" on.
        if (IsParameterLetter(*p)) {
            ApplyParameterWord(o, p);
            return ArgumentResult::Next;
        }
        // An unknown character prints both lines and the short usage, and the argument's later
        // characters are not read.
        std::printf("%s: illegal option %c\n", PROGRAM_NAME, *p);
        std::printf("%s: illegal option\n", PROGRAM_NAME);
        PrintShortUsage();
        return ArgumentResult::Rejected;
    }
    return ArgumentResult::Next;
}

// An argument without the prefix ends the command line: it and every
// argument after it are named as ignored.
void NoteIgnoredArguments(OptionsRecord& o, int count, char** args)
{
    // The warnings are only stored in o.ignored here; they are not printed.
    o.ignored.push_back(std::string("WARNING: Argument '") + args[0] + "' does not begin with '" + OPTION_PREFIX +
                        "'; it and all arguments after it are ignored.\n");
    for (int k = 1; k < count; ++k)
        o.ignored.push_back(std::string("WARNING: Ignored argument '") + args[k] + "'\n");
}

void PrintRequestedHelp(const OptionsRecord& o)
{
    // The first flag found in table order chooses the help, so "-h -d -a" prints the assign help.
    for (const ModeHelp& m : kModeHelps) {
        if (o.*m.field) {
            m.print();
            return;
        }
    }
    PrintHelp();
}

}  // namespace

int ParseOptions(OptionsRecord& o, int argc, char** argv)
{
    // With no arguments at all, only the short usage is printed and 0 is returned.
    if (argc < 2) {
        PrintShortUsage();
        return 0;
    }
    bool entered = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != OPTION_PREFIX) {
            NoteIgnoredArguments(o, argc - i, argv + i);
            break;
        }
        // The error flag is cleared only once a prefixed argument is read, so with only unprefixed
        // arguments it keeps its value from entry.
        if (!entered) {
            o.error = 0;
            entered = true;
        }
        // A rejection returns 1 at once and leaves the later arguments unread; its message has
        // already been printed.
        if (ParseArgument(o, arg + 1) == ArgumentResult::Rejected)
            return 1;
    }

    // The error flag is set by parameter words, some of which print their own reason first; this
    // adds the general line and the usage.
    if (o.error) {
        std::printf("%s: illegal option\n", PROGRAM_NAME);
        PrintShortUsage();
        return 1;
    }
    // Version wins over help, and extended only adds to the version output.
    if (o.version) {
        PrintVersion();
        if (o.extended)
            PrintExtendedVersion();
    } else if (o.help) {
        PrintRequestedHelp(o);
    }
    return 0;
}
