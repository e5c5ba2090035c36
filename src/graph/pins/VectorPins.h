// Vector and transform pins: a 2- or 3-component float vector or a position, rotation and
// scale between nodes. The inputs follow the float pin: an own value property whose storage a
// variable can redirect, a default, a per-component range and a drag rate. Outputs hold a
// plain value their node writes.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/VNodeInputOutput.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

inline constexpr int32_t PinDataType_Vec2 = 11;
inline constexpr int32_t PinDataType_Vec3 = 13;
inline constexpr int32_t PinDataType_Transform = 81;

// Position, rotation and scale; nine floats in this order. Equal when all nine compare equal
// (a NaN component makes two transforms unequal).
struct transform3d
{
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{0.0f};

    float& operator[](int i) { return i < 3 ? position[i] : i < 6 ? rotation[i - 3] : scale[i - 6]; }
    float operator[](int i) const { return i < 3 ? position[i] : i < 6 ? rotation[i - 3] : scale[i - 6]; }
    bool operator==(const transform3d&) const = default;

    // All nine components set to one number.
    static transform3d Filled(float x);
    // Position and rotation 0, scale 1.
    static transform3d Identity();
};

// Change records carry a transform as its nine numbers.
void WriteValueForm(JsonWriter& w, const transform3d& v);
bool ReadValueForm(const JsonValue& j, transform3d& v);

class VVec2Input : public VNodeInput
{
public:
    VVec2Input(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VVec2Input(PinOwnerVariable* owner);
    ~VVec2Input() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetRange() override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    // The value of the output at the first connection, else the own value.
    glm::vec2 GetValue() const;

    VXPtrOverrideProperty<glm::vec2> value;
    VXProperty<glm::vec2> minimum;
    VXProperty<glm::vec2> maximum;
    VXProperty<int32_t> dragRate;
    VXProperty<glm::vec2> defaultValue;

private:
    VXObject* mPropertyOwner;
};

class VVec2Output : public VNodeOutput
{
public:
    explicit VVec2Output(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const override;
    glm::vec2 value{0.0f};
};

class VVec3Input : public VNodeInput
{
public:
    VVec3Input(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VVec3Input(PinOwnerVariable* owner);
    ~VVec3Input() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetRange() override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    glm::vec3 GetValue() const;

    VXPtrOverrideProperty<glm::vec3> value;
    VXProperty<glm::vec3> minimum;
    VXProperty<glm::vec3> maximum;
    VXProperty<int32_t> dragRate;
    VXProperty<glm::vec3> defaultValue;

private:
    VXObject* mPropertyOwner;
};

class VVec3Output : public VNodeOutput
{
public:
    explicit VVec3Output(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const override;
    glm::vec3 value{0.0f};
};

class VXTransformInput : public VNodeInput
{
public:
    VXTransformInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXTransformInput(PinOwnerVariable* owner);
    ~VXTransformInput() override;

    // A transform input never counts as unconnected (the node header's reset leaves it).
    bool IsUnconnected() const override { return false; }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    // A transform has no widget on its row.
    void DrawValueWidget(ImDrawList*, const ImVec2&, int) override {}
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    transform3d GetValue() const;

    VXPtrOverrideProperty<transform3d> value;
    VXProperty<transform3d> defaultValue;
    VXProperty<transform3d> minimum;
    VXProperty<transform3d> maximum;
    VXProperty<int32_t> dragRate;

private:
    VXObject* mPropertyOwner;
};

class VXTransformOutput : public VNodeOutput
{
public:
    explicit VXTransformOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const override;
    transform3d value;  // all nine components 0
};
