#include "texnodes/TexturePinHelpers.h"

VXFloatInput* AddFloatParameter(VLayerNode& node, const char* name, float value, float minimum, float maximum,
                                int32_t dragRate)
{
    auto* pin = static_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    pin->minimum.SetSilently(minimum);
    pin->maximum.SetSilently(maximum);
    pin->dragRate.SetSilently(dragRate);
    return pin;
}

VXFloatInput* AddFloatParameter(VLayerNode& node, const char* name, float value, int32_t dragRate)
{
    auto* pin = static_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    pin->dragRate.SetSilently(dragRate);
    return pin;
}

VBooleanInput* AddBooleanParameter(VLayerNode& node, const char* name, bool value)
{
    auto* pin = static_cast<VBooleanInput*>(node.AddInput(PinDataType_Boolean, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

VIntegerInput* AddIntegerParameter(VLayerNode& node, const char* name, int32_t value, int32_t minimum,
                                   int32_t maximum, int32_t dragRate)
{
    VIntegerInput* pin = AddIntegerParameter(node, name, value);
    pin->minimum.SetSilently(minimum);
    pin->maximum.SetSilently(maximum);
    pin->dragRate.SetSilently(dragRate);
    return pin;
}

VIntegerInput* AddIntegerParameter(VLayerNode& node, const char* name, int32_t value)
{
    auto* pin = static_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

VColorInput* AddColorParameter(VLayerNode& node, const char* name, PinColor value)
{
    auto* pin = static_cast<VColorInput*>(node.AddInput(PinDataType_Color, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

VXResolutionInput* AddResolutionParameter(VLayerNode& node, const char* name, glm::ivec2 value)
{
    auto* pin = static_cast<VXResolutionInput*>(node.AddInput(PinDataType_Resolution, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}
