// The Transform variable: position, rotation (degrees) and scale, nine floats, each component
// with its own minimum, maximum, keyframe curve and DMX channel group; the drag rate, the
// remap option and the default are shared by the transform.
#pragma once

#include "graph/pins/VectorPins.h"
#include "variables/VGenericVariable.h"

#include <string>

class VXTransformVariable : public VGenericVariable<VXTransformInput>
{
public:
    static constexpr int kComponents = 9;

    VXTransformVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // Every component clamped into its own min..max (a minimum above the maximum gives the
    // maximum), then stored silently or through the undoable setter.
    void SetValue(const transform3d& value, bool silent);
    transform3d Value() const { return *input->value.ValuePtr(); }
    transform3d Minimum() const { return input->minimum.Value(); }
    transform3d Maximum() const { return input->maximum.Value(); }
    // min[k] + (max[k] - min[k]) * fraction, rounded at the drag rate's precision.
    float Quantize(float fraction, int component) const;

    void Update() override;
    std::pair<float, float> GetRange(int component) override;
    // Component -1: all nine take the pair, accepted without undo record and without
    // re-clamping (older files held one range for the whole variable). Components 0-8: that
    // component's bounds only, its curve keys remapped, committed with an undo record.
    void SetRange(std::pair<float, float> range, int component) override;
    void ApplyCurveColors() override;
    // The default clamped into min..max becomes the value (an undoable edit).
    void RestoreDefault() override;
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
    int DmxChannelCount() override { return kComponents * (VarSize.Value() + 1); }
    bool DefaultValueAsText(std::string& text) override { return DefaultComponentAsText(0, text); }
    // The default's component formatted "%.3f".
    bool DefaultComponentAsText(int component, std::string& text) override;
    // Logs a stored value that does not have the transform's shape.
    void ReadData(const JsonValue& data) override;
};
