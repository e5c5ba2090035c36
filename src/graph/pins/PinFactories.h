// The two factories that make a pin from its data-type id. They construct and initialise the
// pin only; the node names its tooltip and attribute and appends it. They know the pins
// without a typed value (lifeline, group name, blank, event), the value pins (float, boolean,
// colour, camera properties, resolution, integer, vec2, vec3, transform, timecode) and the
// string pins; a type they do not know makes no pin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class VLayerNode;
class VNodeInput;
class VNodeOutput;

// index: the pin's position in the node's inputs.
std::unique_ptr<VNodeInput> CreateInputPin(int32_t dataTypeId, const std::string& name, VLayerNode* owner,
                                           int32_t index);
std::unique_ptr<VNodeOutput> CreateOutputPin(int32_t dataTypeId, const std::string& name, VLayerNode* owner);
