// Pins that carry one typed value between nodes: float, boolean, colour, resolution and camera
// properties. An input keeps a value of its own, which nodes read while nothing is wired to it;
// wired, it delivers the value of the output at its first connection. Its value (and range,
// drag rate, mode and default where it has them) are properties of the owner, so undo records
// and live edits reach them. An output holds a plain value its node writes in its update.
//
// Every input has a node form (name, owner node, index on the node) and a variable form
// (named "Value", owned by a variable, fixed property ids).
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/VNodeInputOutput.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

inline constexpr int32_t PinDataType_Float = 1;
inline constexpr int32_t PinDataType_Boolean = 3;
inline constexpr int32_t PinDataType_Color = 6;
inline constexpr int32_t PinDataType_CameraProperties = 20;
inline constexpr int32_t PinDataType_Resolution = 21;

// The range a new float variable gets (low, high); the preferences set it.
extern float gDefaultFloatRange[2];
// The range a new resolution variable gets (low, high); the preferences set it.
extern int32_t gDefaultResolutionRange[2];

// Float limits that ResetRange restores; a stored range is read within them, so that a bound
// read back is the bound that was written.
inline constexpr float kFloatPinRangeLimit = 3.4028235e38f;
inline constexpr double kFloatPinReadLimit = static_cast<double>(kFloatPinRangeLimit);
// A stored range bound as a float pin holds it: within the float limits on both sides, since
// beyond them it would be an infinity, which a save writes as 1.
inline float FloatPinBound(double stored)
{
    return static_cast<float>(stored < -kFloatPinReadLimit ? -kFloatPinReadLimit
                              : stored > kFloatPinReadLimit ? kFloatPinReadLimit
                                                            : stored);
}
// The bounds a new vector or transform node pin starts with (about 3.4 x 10^8).
inline constexpr float kVectorPinStartBound = 340282336.0f;
inline constexpr int32_t kResolutionPinReadLimit = 536870911;

// Colour as red, green, blue, alpha.
using PinColor = glm::vec4;

struct CaptureProperties
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
    float fieldOfView = 35.0f;                       // horizontal, degrees
    float aspectRatio = 1.778f;
    float nearClip = 0.01f;
    float farClip = 100.0f;
    float focalLength = 10.0f;
    float focusDistance = 8.0f;
    float lastFactor = 1.0f;
};

// The owner of a variable pin's properties: the variable when it is an object, else none.
VXObject* PropertyOwnerOf(PinOwnerVariable* owner);

class VXFloatInput : public VNodeInput
{
public:
    VXFloatInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXFloatInput(PinOwnerVariable* owner);
    ~VXFloatInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetRange() override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    // The value of the output at the first connection, else the own value.
    float GetValue() const;

    VXPtrOverrideProperty<float> value;
    VXProperty<float> defaultValue;
    VXProperty<float> minimum;
    VXProperty<float> maximum;
    VXProperty<int32_t> dragRate;
    VXProperty<int32_t> mode;

private:
    VXObject* mPropertyOwner;
};

class VXFloatOutput : public VNodeOutput
{
public:
    explicit VXFloatOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const;
    float value = 0.0f;
};

class VBooleanInput : public VNodeInput
{
public:
    VBooleanInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VBooleanInput(PinOwnerVariable* owner);
    ~VBooleanInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    bool GetValue() const;

    VXPtrOverrideProperty<bool> value;
    VXProperty<bool> defaultValue;

private:
    VXObject* mPropertyOwner;
};

class VBooleanOutput : public VNodeOutput
{
public:
    explicit VBooleanOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const;
    bool value = false;
};

// Whether the user is editing a value in its widget. An edit begun in the widget lasts while
// that widget stays Dear ImGui's active item: a widget that stops being drawn in the middle of
// an edit (its row hidden by a new wire, its panel folded, its window closed) ends the edit with
// it, where a flag cleared only by the widget's own release would stay set for good. A flag set
// by code (true or false) reads as it was set.
class ValueEditFlag
{
public:
    ValueEditFlag& operator=(bool on)
    {
        mOn = on;
        mActiveId = 0;
        return *this;
    }
    // The widget became active; `activeId` is Dear ImGui's active item at that moment.
    void BeganWith(unsigned int activeId)
    {
        mOn = true;
        mActiveId = activeId;
    }
    explicit operator bool() const;

private:
    bool mOn = false;
    unsigned int mActiveId = 0;
};

class VColorInput : public VNodeInput
{
public:
    VColorInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VColorInput(PinOwnerVariable* owner);
    ~VColorInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    PinColor GetValue() const;

    VXPtrOverrideProperty<PinColor> value;
    VXProperty<PinColor> defaultValue;
    // Set while the user edits the value, so that the owning variable leaves it alone.
    ValueEditFlag editing;

private:
    VXObject* mPropertyOwner;
};

class VColorOutput : public VNodeOutput
{
public:
    explicit VColorOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const;
    PinColor value{0.0f, 0.0f, 0.0f, 1.0f};
};

class VXResolutionInput : public VNodeInput
{
public:
    VXResolutionInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXResolutionInput(PinOwnerVariable* owner);
    ~VXResolutionInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }
    glm::ivec2 GetValue() const;

    VXPtrOverrideProperty<glm::ivec2> value;
    VXProperty<glm::ivec2> minimum;
    VXProperty<glm::ivec2> maximum;
    VXProperty<int32_t> dragRate;
    VXProperty<glm::ivec2> defaultValue;

private:
    VXObject* mPropertyOwner;
};

class VXResolutionOutput : public VNodeOutput
{
public:
    explicit VXResolutionOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const;
    glm::ivec2 value{0, 0};
};

class VCapturePropertiesInput : public VNodeInput
{
public:
    VCapturePropertiesInput(const std::string& name, VLayerNode* owner);
    explicit VCapturePropertiesInput(PinOwnerVariable* owner);

    bool IsUnconnected() const override { return connections.empty(); }
    CaptureProperties GetValue() const;

    CaptureProperties value;
};

class VCapturePropertiesOutput : public VNodeOutput
{
public:
    explicit VCapturePropertiesOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const;
    CaptureProperties value;
};
