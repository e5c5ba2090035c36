// Link to an Unreal Engine process: shared timecode and timestep, process control.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class UnrealEngineBridge
{
public:
    void WriteTimecodeAndTimestep() {}
    void Update() {}
    void StopIfRequested() {}
    void KillProcess() {}
};
