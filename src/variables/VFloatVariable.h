// The Float variable: a float value with range, drag rate, appearance (as float or as time)
// and default, held by its embedded float input.
#pragma once

#include "graph/pins/ValuePins.h"
#include "variables/VGenericVariable.h"

const char* DragRateLabel(int32_t index);
inline constexpr int32_t kDragRateCount = 8;
// The "Drag rate" combo of `width` pixels; a pick is an undoable edit of `dragRate`.
void DrawDragRateCombo(VXProperty<int32_t>& dragRate, float width);

class VFloatVariable : public VGenericVariable<VXFloatInput>
{
public:
    VFloatVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Clamped into min..max unless shown as time; min above max gives max.
    void SetValue(float x, bool silent);
    float Value() const { return *input->value.ValuePtr(); }
    float Minimum() const { return input->minimum.Value(); }
    float Maximum() const { return input->maximum.Value(); }
    int32_t Appearance() const { return input->mode.Value(); }
    // A fraction 0..1 into the range, rounded by the drag rate.
    float Quantize(float fraction) const;
    // The value, clamped unless shown as time, set silently (the layer's fade times).
    void SetConstant(float x);

    void Update() override;
    std::pair<float, float> GetRange(int component) override;
    void SetRange(std::pair<float, float> range, int component) override;
    void ApplyCurveColors() override;
    std::string GetTypeName() override;
    void BindValuePointer(float* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override;
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
    bool DrawValueEditor() override;
    bool GetComponentValue(int component, float& value) override;
    void DrawAppearance() override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    void DrawRangeEditor() override;
    void DrawRemapOption() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return VarSize.Value() + 1; }
    bool DefaultValueAsText(std::string& text) override;

private:
    float Clamped(float x) const;
};
