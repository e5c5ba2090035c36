// Pins that carry lists of values: 2D and 3D vectors, transforms and texts. A list is held by
// value; these pins have no value property, no widget and no saved data, and show their content
// only in the output's watch text. A node reads the list of the output at an input's first
// connection, or the input's own list (what its variable stored) when it has none.
#pragma once

#include "graph/pins/VNodeInputOutput.h"
#include "graph/pins/VectorPins.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

inline constexpr int32_t PinDataType_StringArray = 5;
inline constexpr int32_t PinDataType_Vec2Array = 12;
inline constexpr int32_t PinDataType_Vec3Array = 14;
inline constexpr int32_t PinDataType_TransformArray = 82;

template <class T>
class VArrayOutput;

// The shared body of the four inputs; T is the element type.
template <class T>
class VArrayInput : public VNodeInput
{
public:
    VArrayInput(int32_t dataTypeId, int32_t colourSlot, const std::string& name, VLayerNode* owner)
        : VNodeInput(dataTypeId, name, owner)
    {
        displayType = colourSlot;
        widgetWidth = 120.0f;
    }
    VArrayInput(int32_t dataTypeId, int32_t colourSlot, PinOwnerVariable* owner)
        : VNodeInput(dataTypeId, "Value", owner)
    {
        displayType = colourSlot;
        widgetWidth = 120.0f;
    }

    bool IsUnconnected() const override { return false; }
    void DrawValueWidget(ImDrawList*, const ImVec2&, int) override {}
    // No saved state: an empty "Data".
    void WriteData(JsonWriter& writer) override { VNodeInputOutput::WriteData(writer); }
    void ReadData(const JsonValue&) override {}

    // The list of the output at the first connection (empty when that output carries another
    // kind of list), else the input's own.
    std::vector<T> GetValue() const
    {
        if (connections.empty()) return value;
        if (auto* source = dynamic_cast<const VArrayOutput<T>*>(connections.front())) return source->value;
        return {};
    }

    std::vector<T> value;
};

template <class T>
class VArrayOutput : public VNodeOutput
{
public:
    VArrayOutput(int32_t dataTypeId, int32_t colourSlot, const std::string& name, VLayerNode* owner)
        : VNodeOutput(dataTypeId, name, owner)
    {
        displayType = colourSlot;
    }
    // Outputs adopt nothing: their node fills them.
    void AdoptValue(VNodeInputOutput*) override {}

    std::vector<T> value;
};

class VXVec2ArrayInput : public VArrayInput<glm::vec2>
{
public:
    VXVec2ArrayInput(const std::string& name, VLayerNode* owner);
    explicit VXVec2ArrayInput(PinOwnerVariable* owner);
};

class VXVec2ArrayOutput : public VArrayOutput<glm::vec2>
{
public:
    VXVec2ArrayOutput(const std::string& name, VLayerNode* owner);
    std::string WatchText() const override;
};

class VXVec3ArrayInput : public VArrayInput<glm::vec3>
{
public:
    VXVec3ArrayInput(const std::string& name, VLayerNode* owner);
    explicit VXVec3ArrayInput(PinOwnerVariable* owner);
};

class VXVec3ArrayOutput : public VArrayOutput<glm::vec3>
{
public:
    VXVec3ArrayOutput(const std::string& name, VLayerNode* owner);
    std::string WatchText() const override;
};

class VXTransformArrayInput : public VArrayInput<transform3d>
{
public:
    VXTransformArrayInput(const std::string& name, VLayerNode* owner);
    explicit VXTransformArrayInput(PinOwnerVariable* owner);
};

class VXTransformArrayOutput : public VArrayOutput<transform3d>
{
public:
    VXTransformArrayOutput(const std::string& name, VLayerNode* owner);
    std::string WatchText() const override;
};

class VStringVectorInput : public VArrayInput<std::string>
{
public:
    VStringVectorInput(const std::string& name, VLayerNode* owner);
    explicit VStringVectorInput(PinOwnerVariable* owner);
};

class VStringVectorOutput : public VArrayOutput<std::string>
{
public:
    VStringVectorOutput(const std::string& name, VLayerNode* owner);
    // "Size: %d".
    std::string WatchText() const override;
};
