// Autoblend.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class BlendController
{
public:
    void Update() {}
};
