// The Integer variable: a signed 32-bit value shown as a plain number between a minimum and a
// maximum, as a dropdown over labels the user types in, or as one of the integer pin's
// enumerations taken over from a node input.
#pragma once

#include "graph/pins/IntegerPins.h"
#include "variables/VGenericVariable.h"

// The highest index an enumeration kind accepts (kinds without a table accept 0..3).
int32_t HighestEnumerationIndex(int32_t kind);

class VIntegerVariable : public VGenericVariable<VIntegerInput>
{
public:
    VIntegerVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Limited by the face (dropdown labels, plain range or the enumeration's indices), then
    // set silently or recorded; returns the pin's new change counter.
    int32_t SetValue(int32_t value, bool silent);
    int32_t Value() const { return *input->value.ValuePtr(); }
    int32_t Minimum() const { return input->minimum.Value(); }
    int32_t Maximum() const { return input->maximum.Value(); }
    // 0 "As Integer", 1 "As dropdown".
    int32_t Appearance() const { return input->mode.Value(); }
    int32_t Kind() const { return input->Enumerator(); }
    int32_t LabelCount() const { return static_cast<int32_t>(input->labels.Size()); }
    // min + (max - min) * fraction, rounded at the drag rate's precision. Double all the way:
    // a range wider than 2^24 has whole numbers a float cannot hold.
    double Quantize(double fraction) const;
    // The value a value would become (without setting it).
    int32_t Limited(int32_t value) const;

    void Update() override;
    std::pair<float, float> GetRange(int component) override;
    void SetRange(std::pair<float, float> range, int component) override;
    void ApplyCurveColors() override;
    // The default becomes the value through SetValue (recorded), so the face limits it: a
    // dropdown's default is typed without a clamp and may stand beyond its labels.
    void RestoreDefault() override;
    int GetDropdownMode(int& labelCount) override;
    // The own labels while shown as a dropdown, else the enumeration's labels (empty for none).
    std::vector<std::string> GetLabels() override;
    void BindValuePointer(int32_t* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override;
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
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

    // The label editor's state.
    std::string editText;
    int32_t editIndex = 0;
    bool requestFocus = true;
};
