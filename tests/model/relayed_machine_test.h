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
        sim_ = std::make_unique<SimMount>(scenario);
        if (!sim_->ok())
            return nullptr;
        for (const std::string& line : controls)
            if (!sim_->control(line))
                return nullptr;
        sim_->exportRoot();
        xport_reset();
        session_ = std::make_unique<CSession>();
        if (session_->Init(1) != 1 || session_->EnumTransports() != 1 || session_->transports.count < 2)
            return nullptr;
        CTransport& relayed = session_->transports[1];
        if (relayed.EnumHostSystems(nullptr) != 1 || relayed.machines.count < 1)
            return nullptr;
        CHostSystem& machine = relayed.machines[0];
        if (machine.Connect() != 1 || machine.controllers.count < 1)
            return nullptr;
        return &machine.controllers[0];
    }
};
