// The Boolean variable: a true/false value with a default.
#pragma once

#include "graph/pins/ValuePins.h"
#include "variables/VGenericVariable.h"

class VBooleanVariable : public VGenericVariable<VBooleanInput>
{
public:
    VBooleanVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    void SetValue(bool value, bool silent);
    bool Value() const { return *input->value.ValuePtr(); }

    void Update() override;
    void ApplyCurveColors() override { ColorFirstCurve(1.0f, 0.7f, 0.35f); }
    void BindValuePointer(bool* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override {}
    void CreateCurves() override { AppendComponentCurves(1, VariableType_Boolean); }
    // 1 for true, 0 for false, of what the pin shows: a wired pin's incoming value, not the
    // own value under it.
    void RecordCurveKey(double time) override { KeyCurve(0, time, input->GetValue() ? 1.0 : 0.0); }
    bool GetComponentValue(int component, float& value) override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return VarSize.Value() + 1; }
    bool DefaultValueAsText(std::string& text) override;
};
