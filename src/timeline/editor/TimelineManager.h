// The timeline groups and their per-frame advance.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class TimelineManager
{
public:
    void Update() {}
    void UpdatePlaybackStatistics() {}
};
