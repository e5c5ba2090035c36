// OSC control and the variable bindings.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class OSCController
{
public:
    void Update() {}
};
