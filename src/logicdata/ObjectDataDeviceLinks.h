// What the Get data node reads of a device. The devices sit above the logic nodes, so their
// registration fills this in; empty, the device kinds read nothing and leave their outputs at zero.
#pragma once

#include "core/util/NodeTexture.h"

#include <cstdint>
#include <functional>
#include <string>

class VDeviceNode;

// One device as the device kinds show it.
struct ObjectDataDeviceReading
{
    std::string name;
    NodeTextureRef texture;  // the device's current picture; null when it has none
    bool enabled = false;    // the user's wish (the device's Running)
    bool active = false;     // the device runs (its own answer: open, connected, streaming)
};

// What Set data writes into an OptiTrack Prime camera device.
struct PrimeCameraParams
{
    bool led = false;
    bool irFilter = false;
    int32_t mode = 1;
    int32_t exposure = 0;
    int32_t gain = 0;  // 0..7
};

struct ObjectDataDeviceLinks
{
    // False when the device cannot be read.
    std::function<bool(VDeviceNode& device, ObjectDataDeviceReading& out)> read;
    // Sets the camera's settings as the user would, each change told to the device; false when
    // the device is no Prime camera.
    std::function<bool(VDeviceNode& device, const PrimeCameraParams& params)> writePrimeCameraParams;
};

ObjectDataDeviceLinks& GetObjectDataDeviceLinks();
