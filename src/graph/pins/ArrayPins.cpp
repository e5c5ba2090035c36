#include "graph/pins/ArrayPins.h"

#include <cstdio>

namespace
{
// Colour slots of the element's own pin kinds.
constexpr int32_t kVec2Slot = 42;
constexpr int32_t kVec3Slot = 43;
constexpr int32_t kStringSlot = 45;
constexpr int32_t kTransformSlot = 67;

// Watch boxes show the first five elements, one a line, and "..." under them when there are more.
constexpr std::size_t kWatchedElements = 5;

// One number at two decimals; the largest floats print 42 characters, so each number gets a
// buffer of its own rather than the line one fixed size that would cut them.
std::string Number(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string Line(const glm::vec2& v) { return Number(v.x) + "," + Number(v.y); }

std::string Line(const glm::vec3& v) { return Number(v.x) + "," + Number(v.y) + "," + Number(v.z); }

std::string Line(const transform3d& t)
{
    return Line(t.position) + " " + Line(t.rotation) + " " + Line(t.scale);
}

template <class T>
std::string ListWatchText(const std::vector<T>& list)
{
    if (list.empty()) return "empty";
    std::string text;
    for (std::size_t i = 0; i < list.size() && i < kWatchedElements; ++i)
    {
        if (i) text += '\n';
        text += Line(list[i]);
    }
    if (list.size() > kWatchedElements) text += "\n...";
    return text;
}
}  // namespace

VXVec2ArrayInput::VXVec2ArrayInput(const std::string& name, VLayerNode* owner)
    : VArrayInput(PinDataType_Vec2Array, kVec2Slot, name, owner)
{
}
VXVec2ArrayInput::VXVec2ArrayInput(PinOwnerVariable* owner) : VArrayInput(PinDataType_Vec2Array, kVec2Slot, owner) {}
VXVec2ArrayOutput::VXVec2ArrayOutput(const std::string& name, VLayerNode* owner)
    : VArrayOutput(PinDataType_Vec2Array, kVec2Slot, name, owner)
{
}
std::string VXVec2ArrayOutput::WatchText() const { return ListWatchText(value); }

VXVec3ArrayInput::VXVec3ArrayInput(const std::string& name, VLayerNode* owner)
    : VArrayInput(PinDataType_Vec3Array, kVec3Slot, name, owner)
{
}
VXVec3ArrayInput::VXVec3ArrayInput(PinOwnerVariable* owner) : VArrayInput(PinDataType_Vec3Array, kVec3Slot, owner) {}
VXVec3ArrayOutput::VXVec3ArrayOutput(const std::string& name, VLayerNode* owner)
    : VArrayOutput(PinDataType_Vec3Array, kVec3Slot, name, owner)
{
}
std::string VXVec3ArrayOutput::WatchText() const { return ListWatchText(value); }

VXTransformArrayInput::VXTransformArrayInput(const std::string& name, VLayerNode* owner)
    : VArrayInput(PinDataType_TransformArray, kTransformSlot, name, owner)
{
}
VXTransformArrayInput::VXTransformArrayInput(PinOwnerVariable* owner)
    : VArrayInput(PinDataType_TransformArray, kTransformSlot, owner)
{
}
VXTransformArrayOutput::VXTransformArrayOutput(const std::string& name, VLayerNode* owner)
    : VArrayOutput(PinDataType_TransformArray, kTransformSlot, name, owner)
{
}
std::string VXTransformArrayOutput::WatchText() const { return ListWatchText(value); }

VStringVectorInput::VStringVectorInput(const std::string& name, VLayerNode* owner)
    : VArrayInput(PinDataType_StringArray, kStringSlot, name, owner)
{
}
VStringVectorInput::VStringVectorInput(PinOwnerVariable* owner)
    : VArrayInput(PinDataType_StringArray, kStringSlot, owner)
{
}
VStringVectorOutput::VStringVectorOutput(const std::string& name, VLayerNode* owner)
    : VArrayOutput(PinDataType_StringArray, kStringSlot, name, owner)
{
}
std::string VStringVectorOutput::WatchText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "Size: %d", static_cast<int>(value.size()));
    return text;
}
