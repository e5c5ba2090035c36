// Integer pins: a signed 32-bit number between nodes. Beside the plain drag field an input can
// show its number as a choice, either from one of the built-in enumerations (chosen by an
// enumerator id, the pin holds only the id, never the texts) or from a list of labels of its
// own (label mode). A change counter moves on every pick by the user so that readers can tell
// a repeated pick of the same value. An output can pass on another integer input's value and
// labels (the getter of a variable).
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/SimpleCollectionProperty.h"
#include "graph/pins/VNodeInputOutput.h"

#include <string>
#include <vector>

inline constexpr int32_t PinDataType_Integer = 2;

// The range a new integer variable gets (low, high); the preferences set it.
extern int32_t gDefaultIntegerRange[2];
// Above zero while a variable list is written in its exposed form: integer variables with an
// enumeration then write it as labels, for readers that know no enumerations.
extern int gExposedVariablesWriteDepth;

// Bounds of a new node pin, and the limits a stored range is read within.
inline constexpr int32_t kIntegerPinRangeLimit = 536870911;

// The highest built-in enumerator id.
inline constexpr int32_t kIntegerEnumerationCount = 15;

// Steps a change counter on: 0 to 255, then 0 again.
int32_t NextChangeCounter(int32_t counter);

class VIntegerInput : public VNodeInput
{
public:
    VIntegerInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VIntegerInput(PinOwnerVariable* owner);
    ~VIntegerInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    float GetWidgetWidth() const override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void ResetToDefault() override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }

    // Follows wires until a value is found: the own value while unconnected, else the value of
    // the output at the first connection, or of the input that output is linked to.
    int32_t GetValue() const;
    // Sets the enumerator; the widget width follows it.
    void SetEnumerator(int32_t enumerator);
    int32_t Enumerator() const { return enumerator; }
    // The labels of a built-in enumeration in row order; empty for an unknown id.
    static std::vector<std::string> EnumerationLabels(int32_t enumerator);
    // The label of a row of an enumeration, or null when the id or row is outside the tables.
    static const char* EnumerationLabel(int32_t enumerator, int32_t row);
    // The text of the value for the watch box and the choice widgets: the label of the row
    // (enumeration or own labels by mode), or null when the value names none.
    const char* LabelOf(int32_t v) const;
    // Steps the change counter on (a pick by the user).
    void StepChangeCounter() { changeCounter = NextChangeCounter(changeCounter); }

    VXPtrOverrideProperty<int32_t> value;
    int32_t changeCounter = 0;
    int32_t enumerator = 0;
    VXProperty<int32_t> minimum;
    VXProperty<int32_t> maximum;
    VXProperty<int32_t> dragRate;
    // 0 plain or enumeration, 1 the own labels.
    VXProperty<int32_t> mode;
    VXProperty<int32_t> defaultValue;
    VXSimpleCollectionProperty<std::string> labels;

private:
    VXObject* mPropertyOwner;
};

class VIntegerOutput : public VNodeOutput
{
public:
    explicit VIntegerOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    std::string WatchText() const override;
    // The value an input connected here reads: the linked input's, else the own value.
    int32_t GetValue() const;

    // Not owned: an integer input elsewhere whose value (and labels) this output passes on.
    VIntegerInput* linkedInput = nullptr;
    int32_t enumerator = 0;  // "Override" in the pin's record
    int32_t value = 0;
    int32_t changeCounter = -1;
};
