// Discovery of one family of calibration cameras.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class CameraDiscovery
{
public:
    void CollectFinished() {}
    void Clear() {}
};
