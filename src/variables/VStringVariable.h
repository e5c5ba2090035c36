// The String variable: a text of any length with a short default (at most 31 bytes). Bars
// ('|') never enter its value: they separate fields where the value is sent on.
#pragma once

#include "graph/pins/StringPins.h"
#include "variables/VGenericVariable.h"

class VStringVariable : public VGenericVariable<VStringInput>
{
public:
    VStringVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Every '|' removed, then set silently or recorded.
    void SetText(const std::string& text, bool silent);
    std::string Text() const { return input->ValueText(); }

    void Update() override;
    // Binds the value to an outside text of capacity bytes (at least 32).
    void BindValuePointer(char* text, size_t capacity) override;
    using VVariable::BindValuePointer;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return VarSize.Value() + 1; }
    bool DefaultValueAsText(std::string& text) override;

    int64_t lastDmxNumber = 0;
    bool dmxNumberApplied = false;

private:
    char defaultEdit[31] = {};
    bool editingDefault = false;
};
