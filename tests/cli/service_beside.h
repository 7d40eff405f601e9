// The service (dulm) beside the programs a test runs on the mounted
// emulator: it watches the controllers' events, with a command for each,
// so its reads of the controller files take turns with theirs.
#pragma once

#include "daemon_sandbox.h"
#include "sim_mount.h"

#include <gtest/gtest.h>

// Starts the service of `box` on the controllers of `sim`; fails the test
// (fatally) when it does not come up.
inline void StartServiceBeside(DaemonSandbox& box, const SimMount& sim)
{
    box.procRoot = sim.root();
    box.config = "user admin access full\nexecute true\n";
    ASSERT_TRUE(box.start({"-l", "3", "-i", "1"}));
    ASSERT_EQ(box.foregroundExit(), 0) << box.standardError();
    ASSERT_TRUE(box.waitForRecord("Startup.")) << box.standardError();
}
