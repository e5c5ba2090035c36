// The Color variable: red, green, blue and alpha, each 0..1, with a default. Outside writes
// are dropped while the user edits the colour in its widget.
#pragma once

#include "graph/pins/ValuePins.h"
#include "variables/VGenericVariable.h"

class VColorVariable : public VGenericVariable<VColorInput>
{
public:
    VColorVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Set silently or recorded unless the widget is being edited; false when dropped.
    bool SetValue(const PinColor& colour, bool silent);
    PinColor Value() const { return *input->value.ValuePtr(); }

    void Update() override;
    void BindValuePointer(glm::vec4* colour) override;
    using VVariable::BindValuePointer;
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
    bool GetComponentValue(int component, float& value) override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return 4 * (VarSize.Value() + 1); }
    // The default's red component (DefaultComponentAsText for the others).
    bool DefaultValueAsText(std::string& text) override { return DefaultComponentAsText(0, text); }
    bool DefaultComponentAsText(int component, std::string& text) override;
};
