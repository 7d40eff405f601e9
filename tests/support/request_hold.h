// Test side of the request hold (request_hold.cpp, preloaded into a program):
// a directory with the named pipe "go", the environment that makes the
// program hold right after one exact controller request (or the give-up of
// its owner lock of a controller's access), the wait until it
// holds, and letting it go. Link `requestholdfixture`; the preload's path is
// REQUEST_HOLD_PATH.
#pragma once

#include "wait_until.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class RequestHold {
public:
    // A hold of `program` after the `after`th controller command with IOCTL
    // key `key` ("0x0C"); with a `code` ("0x4A06") after that driver request
    // instead.
    RequestHold(const std::string& program, const std::string& key, int after = 1, const std::string& code = "")
        : RequestHold(Selector{}, program, code.empty() ? "KZM_HOLD_KEY=" + key : "KZM_HOLD_CODE=" + code, after)
    {
    }
    // A hold of `program` right after it has given up its `after`th owner
    // lock of a controller's configuration access (the access is free then).
    struct OwnerGivenUp {
        int after = 1;
    };
    RequestHold(const std::string& program, OwnerGivenUp owner)
        : RequestHold(Selector{}, program, "KZM_HOLD_OWNER=1", owner.after)
    {
    }
    ~RequestHold()
    {
        release();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    RequestHold(const RequestHold&) = delete;
    RequestHold& operator=(const RequestHold&) = delete;

    // True when the directory and its pipe were made.
    bool ok() const { return ok_; }
    // The environment words (NAME=value, blank-separated, no quoting needed)
    // to start the program with: `env <words> program ...`.
    const std::string& env() const { return env_; }
    // The same words one by one, for a child's environment.
    const std::vector<std::string>& vars() const { return vars_; }
    // Waits until the program holds; false when the bound passed first.
    [[nodiscard]] bool waitHeld(int boundMs = kzmtest::waitBound) const
    {
        return kzmtest::waitUntil([&] { return std::filesystem::exists(dir_ + "/held"); }, boundMs);
    }
    // Lets a holding program go on (nothing when it never held).
    void release()
    {
        if (released_ || !std::filesystem::exists(dir_ + "/held"))
            return;
        released_ = true;
        std::ofstream(dir_ + "/go") << 'g';
    }

    // The held program ended without being let go (killed while it held):
    // there is nothing to let go, and no reader for the pipe.
    void ended() { released_ = true; }

private:
    // The hold's directory and environment; `what` is the word that says what to hold after.
    struct Selector {};
    RequestHold(Selector, const std::string& program, const std::string& what, int after)
    {
        char pattern[] = "/tmp/kzm-hold.XXXXXX";
        const char* made = mkdtemp(pattern);
        dir_ = made ? made : "";
        ok_ = made != nullptr && mkfifo((dir_ + "/go").c_str(), 0600) == 0;
        vars_ = {"LD_PRELOAD=" + std::string(REQUEST_HOLD_PATH), "KZM_HOLD_PROGRAM=" + program,
                 "KZM_HOLD_DIR=" + dir_, what, "KZM_HOLD_AFTER=" + std::to_string(after),
                 "ASAN_OPTIONS=" + asanOptions()};
        for (const std::string& v : vars_)
            env_ += (env_.empty() ? "" : " ") + v;
    }

    // A sanitized program takes its runtime after the preloaded library.
    static std::string asanOptions()
    {
        const char* own = std::getenv("ASAN_OPTIONS");
        return std::string(own && *own ? own + std::string(":") : "") + "verify_asan_link_order=0";
    }

    std::string dir_;
    std::string env_;
    std::vector<std::string> vars_;
    bool ok_ = false;
    bool released_ = false;
};
