// ostrel killed outright (SIGKILL) right after one exact request, and the
// check the runs that clear what it left share.
#pragma once

#include "request_hold.h"
#include "sim_mount.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

// Runs ostrel with `run`, holds it right after the `after`th request with
// IOCTL key `key` and kills it there.
inline void KillAt(const SimMount& sim, const std::vector<std::string>& run, const char* key, int after)
{
    RequestHold hold("ostrel", key, after);
    ASSERT_TRUE(hold.ok());
    ToolChild child(run, sim.root(), 0, hold.vars());
    ASSERT_TRUE(hold.waitHeld());
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.finish().signal, SIGKILL);
    hold.ended();
}

// Checks that a run's standard error ends with `end`.
inline void ExpectErrEnds(const ToolResult& r, const std::string& end)
{
    ASSERT_GE(r.err.size(), end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
}
