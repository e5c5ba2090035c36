// The global variables list and its groups.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class VVariableList
{
public:
    void Update() {}
};
