// The stage viewport's keyboard mode.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class ViewportMode
{
public:
    void Update() {}
};
