// The Vec2 and Vec3 variables: a vector of two or three floats, each component with its own
// minimum, maximum and DMX channels; the drag rate and the default are shared by the vector.
// The two are one design with N components.
#pragma once

#include "graph/pins/VectorPins.h"
#include "variables/VGenericVariable.h"

template <class Pin, class Vec, int N>
class VVectorVariable : public VGenericVariable<Pin>
{
public:
    using Vector = Vec;
    static constexpr int kComponents = N;

    VVectorVariable(uint32_t id, int32_t type, VVariableSubList* group);

    // Every component clamped into its own min..max, then set silently or recorded.
    void SetValue(const Vec& value, bool silent);
    Vec Value() const { return *this->input->value.ValuePtr(); }
    Vec Minimum() const { return this->input->minimum.Value(); }
    Vec Maximum() const { return this->input->maximum.Value(); }
    // min[i] + (max[i] - min[i]) * fraction, rounded at the drag rate's precision.
    float Quantize(float fraction, int component) const;

    void Update() override;
    std::pair<float, float> GetRange(int component) override;
    void SetRange(std::pair<float, float> range, int component) override;
    void BindValuePointer(float* value) override;
    using VVariable::BindValuePointer;
    void ReapplyValue() override;
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
    void DrawValueWidget() override;
    bool GetComponentValue(int component, float& value) override;
    void DrawAppearance() override;
    void SetCurrentAsDefault(bool silent) override;
    void DrawDefaultValueEditor() override;
    void DrawRangeEditor() override;
    void DrawRemapOption() override;
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return N * (this->VarSize.Value() + 1); }
    // The default's component (no component argument: x).
    bool DefaultValueAsText(std::string& text) override { return DefaultComponentAsText(0, text); }
    bool DefaultComponentAsText(int component, std::string& text) override;

protected:
    // "##comp%d" / "##com%d" and the letters of the range editor.
    virtual const char* RangeLabelStem() const = 0;
};

class VVec2Variable : public VVectorVariable<VVec2Input, glm::vec2, 2>
{
public:
    VVec2Variable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    const char* RangeLabelStem() const override { return "comp"; }
};

class VVec3Variable : public VVectorVariable<VVec3Input, glm::vec3, 3>
{
public:
    VVec3Variable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    const char* RangeLabelStem() const override { return "com"; }
};
