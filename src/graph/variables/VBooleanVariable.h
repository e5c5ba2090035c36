// The Boolean variable: a true/false value with a default.
#pragma once

#include "graph/pins/ValuePins.h"
#include "graph/variables/VGenericVariable.h"

// Ties the generic variable to a VBooleanInput and reads through that input's value pointer, so
// Value() follows the pointer when it is redirected. The curve and reapply hooks have empty
// bodies, so this class keeps no keys of its own.
class VBooleanVariable : public VGenericVariable<VBooleanInput>
{
public:
    VBooleanVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    void SetValue(bool value, bool silent);
    bool Value() const { return *input->value.ValuePtr(); }

    void Update() override;
    void ApplyCurveColors() override {}
    // The using line below keeps the base overloads visible, which this override alone would hide.
    void BindValuePointer(bool* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override {}
    void CreateCurves() override {}
    void RecordCurveKey(double) override {}
    bool GetComponentValue(int component, float& value) override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    // A VarSize of 0 takes one channel, 1 takes two.
    int DmxChannelCount() override { return VarSize.Value() + 1; }
    bool DefaultValueAsText(std::string& text) override;
};
