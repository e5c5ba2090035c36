// Okul 2.0 calibration.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class OKULControllerV2
{
public:
    void Update() {}
};
