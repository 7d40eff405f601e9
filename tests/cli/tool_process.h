// Runs ostrel as a process and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ToolResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int exitCode = -1; // -1: killed, timed out, or not run
    int signal = 0;    // the signal that ended the run, 0 when it exited
};

// What a child finds at its start besides its arguments and environment,
// as a script, a supervisor or nohup may start it.
struct ToolSurroundings {
    std::vector<int> closed;   // standard descriptors (0, 1, 2) it starts without
    std::vector<int> ignored;  // signals it starts ignoring
};

// ostrel started as a child process, for a test that acts while it runs.
class ToolChild {
public:
    // Starts ostrel with the arguments and KZMH_PROC_ROOT set to procRoot.
    // With a non-zero uid the child switches to that user (and its group).
    // `env` adds NAME=value words to the child's environment.
    ToolChild(const std::vector<std::string>& args, const std::string& procRoot, unsigned uid = 0,
              const std::vector<std::string>& env = {}, const ToolSurroundings& surroundings = {});
    // Kills (SIGKILL) and collects a child still running.
    ~ToolChild();
    ToolChild(const ToolChild&) = delete;
    ToolChild& operator=(const ToolChild&) = delete;

    // The child's process id; -1 when it could not be started.
    pid_t pid() const { return pid_; }
    // Reads the child's output until its standard error holds `text`; false
    // when both outputs end or the run's bound passes first.
    bool waitForErr(const std::string& text);
    // Reads both outputs to their end and collects the child (a child still
    // running at the run's bound is killed and reported as such).
    ToolResult finish();
    // Closes the reading ends of both outputs, as a reader that goes away:
    // the child's next write there meets a pipe without a reader.
    void closeOutputs();

private:
    // Reads what is there within the run's bound; false once nothing more can come.
    bool readSome();

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // standard output and error, read ends
    ToolResult result_;
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point until_;
};

// Runs ostrel with the arguments and KZMH_PROC_ROOT set to procRoot. With a
// non-zero uid the child switches to that user (and its group) before exec.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& procRoot, unsigned uid = 0);
