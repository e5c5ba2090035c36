// The pin layouts of the Get data and Set data nodes, one per data kind: the object input
// (its pin type, name and the object kind it accepts) and the outputs a Get data node offers or
// the value inputs a Set data node writes from, in pin order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct ObjectDataPin
{
    int32_t type = 0;
    const char* name = "";
};

struct ObjectDataLayout
{
    int32_t kind = -1;
    int32_t inputType = -1;      // -1: the kind has no object input
    const char* inputName = "";
    // What the input accepts: a VXType for VX Object inputs, a stage-object type for Viewport
    // object inputs, asset-kind bits for Asset inputs, a device type for Device inputs; -1: any.
    int32_t accepts = -1;
    std::vector<ObjectDataPin> pins;  // Get data: outputs; Set data: value inputs
};

// The layout of a kind, or null for a kind the node does not know.
const ObjectDataLayout* FindGetDataLayout(int32_t kind);
const ObjectDataLayout* FindSetDataLayout(int32_t kind);
