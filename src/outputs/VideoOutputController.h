// The video outputs and their windows.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class VideoOutputController
{
public:
    void UpdateOutputWindows() {}
    void RemoveMarkedOutputs() {}
    void RemoveAllOutputs() {}
};
