// Adding the parameter pins of texture nodes with their starting values, ranges and drag rates,
// all set silently (a new node records no undo step for them).
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"

#include <cmath>
#include <limits>

// Drag-rate table rows.
inline constexpr int32_t kDragRate1x = 3;
inline constexpr int32_t kDragRate01x = 4;  // a float pin's own rate
inline constexpr int32_t kDragRate001x = 5;

VXFloatInput* AddFloatParameter(VLayerNode& node, const char* name, float value, float minimum, float maximum,
                                int32_t dragRate);
// A float parameter that keeps the pin's own default range.
VXFloatInput* AddFloatParameter(VLayerNode& node, const char* name, float value, int32_t dragRate);
VBooleanInput* AddBooleanParameter(VLayerNode& node, const char* name, bool value);
VIntegerInput* AddIntegerParameter(VLayerNode& node, const char* name, int32_t value, int32_t minimum,
                                   int32_t maximum, int32_t dragRate);
VIntegerInput* AddIntegerParameter(VLayerNode& node, const char* name, int32_t value);
VColorInput* AddColorParameter(VLayerNode& node, const char* name, PinColor value);
VXResolutionInput* AddResolutionParameter(VLayerNode& node, const char* name, glm::ivec2 value);

// The last input of that name as the pin class, or null (then missing is set): how nodes bind
// their pin references after the pins were made or read.
template <class Pin>
Pin* InputNamed(VLayerNode& node, const char* name, bool& missing)
{
    const size_t at = node.FindInput(name);
    Pin* pin = at < node.inputs.size() ? dynamic_cast<Pin*>(node.inputs[at]) : nullptr;
    if (!pin) missing = true;
    return pin;
}

// The same for an output.
template <class Pin>
Pin* OutputNamed(VLayerNode& node, const char* name, bool& missing)
{
    const size_t at = node.FindOutput(name);
    Pin* pin = at < node.outputs.size() ? dynamic_cast<Pin*>(node.outputs[at]) : nullptr;
    if (!pin) missing = true;
    return pin;
}

// The pseudo property ids an undo step sends after it read a node's input or output pins
// again: a node that keeps pin references binds them anew.
inline constexpr int kInputsRereadPropertyId = 998;
inline constexpr int kOutputsRereadPropertyId = 999;
inline bool PinsWereReread(int propertyId)
{
    return propertyId == kInputsRereadPropertyId || propertyId == kOutputsRereadPropertyId;
}

// The colour with each component that is no finite number (a wired 0 / 0) taken from fallback,
// the pin's default: such a component turns every pixel a program mixes it into to no number.
inline PinColor FiniteColor(PinColor value, const PinColor& fallback)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(value[i])) value[i] = fallback[i];
    return value;
}

// The pin's value for drawing: one that is no finite number (a wired 0 / 0, an endless value)
// counts as the pin's default, or as fallback when that is no number either. Taken raw, it turns
// every pixel the program computes to no number, and since NaN never equals itself, a cache of
// it would see a change, and draw again, in every frame.
inline float DrawableFloat(const VXFloatInput& pin, float fallback)
{
    const float value = pin.GetValue();
    if (std::isfinite(value)) return value;
    const float byDefault = pin.defaultValue.Value();
    return std::isfinite(byDefault) ? byDefault : fallback;
}

// Stores the value in the cache and reports whether it differed.
template <class T>
bool CacheChanged(T& cached, const T& value)
{
    if (cached == value) return false;
    cached = value;
    return true;
}
