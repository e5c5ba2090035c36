// Holder of the front-panel display.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class LCDDisplayController
{
public:
    void Close() {}
};
