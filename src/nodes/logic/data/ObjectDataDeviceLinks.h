// What the Get data node reads of a device. The devices sit above the logic nodes, so their
// registration fills this in; empty, the device kinds read nothing and leave their outputs at zero.
#pragma once

#include "core/util/NodeTexture.h"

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

struct ObjectDataDeviceLinks
{
    // False when the device cannot be read.
    std::function<bool(VDeviceNode& device, ObjectDataDeviceReading& out)> read;
};

ObjectDataDeviceLinks& GetObjectDataDeviceLinks();
