// Test fixture: the driver emulator mounted with a scenario, a session opened
// through the local driver module, and its local machine listed.
#pragma once

#include "session.h"
#include "sim_mount.h"
#include "xport_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class LocalMachineTest : public ::testing::Test {
protected:
    void TearDown() override { xport_reset(); }

    // Mounts the emulator with `scenario`, opens a session and lists the local machine.
    CHostSystem* OpenLocalMachine(const std::string& scenario = "") { return OpenMachine(scenario, {}, false); }

    // Mounts the emulator with `scenario` and runs the control lines, opens
    // a session and lists the machine of its first interface (the local
    // driver module) or, with `second`, of its second one (the remote
    // module's place, which a test may give a module of its own); nullptr on
    // failure.
    CHostSystem* OpenMachine(const std::string& scenario, const std::vector<std::string>& controls, bool second)
    {
        sim_ = std::make_unique<SimMount>(scenario);
        if (!sim_->ok())
            return nullptr;
        for (const std::string& line : controls)
            if (!sim_->control(line))
                return nullptr;
        sim_->exportRoot();
        xport_reset();
        session_ = std::make_unique<CSession>();
        const int index = second ? 1 : 0;
        if (session_->Init(index) != 1 || session_->EnumTransports() != 1 || session_->transports.count < index + 1)
            return nullptr;
        CTransport& transport = session_->transports[index];
        if (transport.EnumHostSystems(nullptr) != 1 || transport.machines.count < 1)
            return nullptr;
        return &transport.machines[0];
    }

    std::unique_ptr<SimMount> sim_;
    std::unique_ptr<CSession> session_;
};
