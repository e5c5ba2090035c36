// The cluster of machines: discovery, roles, takeover.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class VornetController
{
public:
    void UpdateMachineConnections() {}
    void CheckTakeover() {}
    void DisconnectAll() {}
    void Stop() {}
};
