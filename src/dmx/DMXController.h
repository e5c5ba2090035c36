// DMX output, inputs and Art-Net discovery.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class DMXController
{
public:
    void Update() {}
    void Reset(bool keepBuffers) { (void)keepBuffers; }
};
