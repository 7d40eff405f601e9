// Commands of the service's tests that wait at a gate the test holds, and
// what they note of their runs.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "daemon_sandbox.h"
#include "wait_until.h"

// A command that waits at a gate the test holds (a lock it takes shared,
// once the test lets go), in a folder of commands of its own: it notes its
// event number and how many commands ran at its start (itself included) in
// started.txt, its number in passed.txt once through the gate and in
// ended.txt at its end. The commands of events from `laterFrom` on, if
// given, wait at a gate of their own, the later gate.
struct GatedCommands {
    std::string dir, script;
    std::string gates[2];  // the gate, the later gate
    int gateFds[2] = {-1, -1};

    explicit GatedCommands(const std::string& outDir, int laterFrom = 0)
        : dir(outDir), script(outDir + "/gated.sh"), gates{outDir + "/gate", outDir + "/gate.later"}
    {
        mkdir((dir + "/running").c_str(), 0777);
        chmod((dir + "/running").c_str(), 0777);
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "gate=" << gates[0] << "\n";
        if (laterFrom > 0)
            out << "[ \"$1\" -lt " << laterFrom << " ] || gate=" << gates[1] << "\n";
        out << ": > " << dir << "/running/$1\n"
            << "set -- \"$1\" " << dir << "/running/*\n"
            << "echo \"$1 $(($# - 1))\" >> " << dir << "/started.txt\n"
            << "flock -s \"$gate\" true\n"
            << "echo \"$1\" >> " << dir << "/passed.txt\n"
            << "rm -f " << dir << "/running/$1\n"
            << "echo \"$1\" >> " << dir << "/ended.txt\n";
        out.close();
        chmod(script.c_str(), 0755);
        for (int g = 0; g < 2; ++g) {
            gateFds[g] = open(gates[g].c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            chmod(gates[g].c_str(), 0644);
        }
    }
    ~GatedCommands()
    {
        for (int g = 0; g < 2; ++g) {
            openGate(g);
            close(gateFds[g]);
        }
    }
    GatedCommands(const GatedCommands&) = delete;
    GatedCommands& operator=(const GatedCommands&) = delete;

    // Shuts the gate (1: the later gate), once the commands passing it are
    // through; opens it.
    bool shutGate(int g = 0) { return kzmtest::waitUntil([&] { return flock(gateFds[g], LOCK_EX | LOCK_NB) == 0; }); }
    void openGate(int g = 0) { flock(gateFds[g], LOCK_UN); }
    // The event numbers of the commands started so far, in the order they
    // noted themselves in, and the most that ran at once.
    std::vector<int> started(int* most = nullptr) const
    {
        std::vector<int> numbers;
        std::istringstream in(readFile(dir + "/started.txt"));
        for (int n, running; in >> n >> running;) {
            numbers.push_back(n);
            if (most)
                *most = std::max(*most, running);
        }
        return numbers;
    }
    // The event numbers of the commands through the gate, and ended, so far.
    std::vector<int> passed() const { return numbersIn("passed.txt"); }
    std::vector<int> ended() const { return numbersIn("ended.txt"); }
    std::vector<int> numbersIn(const char* name) const
    {
        std::vector<int> numbers;
        std::istringstream in(readFile(dir + "/" + name));
        for (int n; in >> n;)
            numbers.push_back(n);
        return numbers;
    }
};

// The numbers first to last, in order.
inline std::vector<int> numbersFrom(int first, int last)
{
    std::vector<int> numbers(static_cast<size_t>(last - first + 1));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}
