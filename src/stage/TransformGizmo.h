// The stage viewport's transform gizmo.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class TransformGizmo
{
public:
    void Update() {}
};
