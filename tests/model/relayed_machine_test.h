// Test fixture: the driver emulator mounted with a scenario, and its machine
// reached through the recording module, which records every request and
// hands it on to the local driver module (through its relay, when a test
// sets one).
#pragma once

#include "local_machine_test.h"
#include "recording_module.h"

#include <string>
#include <vector>

class RelayedMachineTest : public LocalMachineTest {
protected:
    void SetUp() override
    {
        recordingReset();
        xport_set_module_entry(recording_module_entry);
    }
    void TearDown() override
    {
        recordingReset();
        session_.reset();
        xport_set_module_entry(nullptr);
        LocalMachineTest::TearDown();
    }

    // The scenario mounted with the control lines run, and its first
    // controller connected through the recording module; nullptr on failure.
    CController* ConnectRelayed(const std::string& scenario, const std::vector<std::string>& controls)
    {
        session_.reset();  // let go of an earlier mount before it goes
        xport_reset();
        CHostSystem* machine = OpenMachine(scenario, controls, true);
        if (machine == nullptr || machine->Connect() != 1 || machine->controllers.count < 1)
            return nullptr;
        return &machine->controllers[0];
    }
};
