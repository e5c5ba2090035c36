// Pins that carry a text of any length. The input keeps a text of its own and a short default
// (at most 31 bytes); its value can be bound to an outside 32-byte text by a variable.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/VNodeInputOutput.h"

inline constexpr int32_t PinDataType_String = 4;

class VStringInput : public VNodeInput
{
public:
    VStringInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VStringInput(PinOwnerVariable* owner);
    ~VStringInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }

    // Sets the value silently and makes the text the default too; node constructors give a
    // string input its starting text this way.
    void SetValue(const std::string& text);
    // The value text (the outside text when bound).
    std::string ValueText() const { return value.CurrentText(); }
    std::string DefaultText() const { return defaultValue.Text(); }
    // The output at the first connection, else the value text.
    std::string GetValue() const;

    VXPtrOverrideStringProperty value;
    VXSizedStringProperty<32> defaultValue;

private:
    VXObject* mPropertyOwner;
};

class VStringOutput : public VNodeOutput
{
public:
    explicit VStringOutput(const std::string& name, VLayerNode* owner);
    // Stores the text when it differs from the current one.
    void SetValue(const std::string& text);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const { return value; }

    std::string value;
};

