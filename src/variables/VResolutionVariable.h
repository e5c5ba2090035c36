// The Resolution variable: a pixel size, width and height as whole numbers, each with its own
// minimum, maximum, integer curve and DMX channel group. It can be bound to a size field of its
// owner, which it then shows and edits.
#pragma once

#include "graph/pins/ValuePins.h"
#include "variables/VGenericVariable.h"

#include <glm/vec2.hpp>
#include <string>

class VResolutionVariable : public VGenericVariable<VXResolutionInput>
{
public:
    VResolutionVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Width and height clamped into their own min..max (a minimum above the maximum gives the
    // maximum), then stored silently or through the undoable setter.
    void SetValue(glm::ivec2 value, bool silent);
    glm::ivec2 Value() const { return *input->value.ValuePtr(); }
    glm::ivec2 Minimum() const { return input->minimum.Value(); }
    glm::ivec2 Maximum() const { return input->maximum.Value(); }
    // min + (max - min) * fraction of the component (1 height, else width), rounded at the drag
    // rate's precision.
    double Quantize(double fraction, int component) const;

    void Update() override;
    // Component 1 height, any other width.
    std::pair<float, float> GetRange(int component) override;
    // Component -1 sets both, accepted without undo record; 0 or 1 sets that component, remaps
    // its curve's keys and commits with an undo record.
    void SetRange(std::pair<float, float> range, int component) override;
    void ApplyCurveColors() override;
    void RestoreDefault() override { input->ResetToDefault(); }
    // Two consecutive ints of the owner: width, height.
    void BindValuePointer(int32_t* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override { SetValue(Value(), true); }
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
    // With Ctrl held a drag keeps the width-to-height ratio.
    void DrawValueWidget() override;
    bool GetComponentValue(int component, float& value) override;
    void DrawAppearance() override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    void DrawRangeEditor() override;
    void DrawRemapOption() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return 2 * (VarSize.Value() + 1); }
    bool DefaultValueAsText(std::string& text) override { return DefaultComponentAsText(0, text); }
    // The default's component formatted "%d".
    bool DefaultComponentAsText(int component, std::string& text) override;
    // Logs a stored value that does not have the resolution's shape.
    void ReadData(const JsonValue& data) override;
};
