#include "variables/VXTransformVariable.h"

#include "variables/ComponentVariableSteps.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableSubList.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <imgui.h>

namespace
{
// Position in reds, rotation in greens, scale in blues.
constexpr float kCurveColours[VXTransformVariable::kComponents][3] = {
    {0.93f, 0.11f, 0.14f}, {0.95f, 0.40f, 0.13f}, {0.97f, 0.58f, 0.11f},
    {0.24f, 0.72f, 0.47f}, {0.49f, 0.77f, 0.46f}, {0.67f, 0.83f, 0.45f},
    {0.0f, 0.44f, 0.86f},  {0.25f, 0.58f, 0.80f}, {0.0f, 0.68f, 0.94f},
};

constexpr const char* kComponentNames[VXTransformVariable::kComponents] = {
    "Pos.X", "Pos.Y", "Pos.Z", "Rot.X", "Rot.Y", "Rot.Z", "Scale.X", "Scale.Y", "Scale.Z"};

transform3d ClampComponents(transform3d v, const transform3d& lo, const transform3d& hi)
{
    for (int k = 0; k < VXTransformVariable::kComponents; ++k) v[k] = std::min(hi[k], std::max(lo[k], v[k]));
    return v;
}
} // namespace

VXTransformVariable::VXTransformVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VXTransformInput>(id, VariableType_Transform, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Transform"));
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) CreateCurves();
    ApplyCurveColors();
}

void VXTransformVariable::SetValue(const transform3d& v, bool silent)
{
    SetOrRecord(input->value, ClampComponents(v, Minimum(), Maximum()), silent);
}

float VXTransformVariable::Quantize(float fraction, int k) const
{
    return static_cast<float>(QuantizeByDragRate(Minimum()[k], Maximum()[k], fraction, input->dragRate.Value()));
}

void VXTransformVariable::Update()
{
    // Curve k drives component k; DMX input read in the same frame overrides it.
    if (CurvesDriveValue())
    {
        transform3d x = Value();
        for (int k = 0; k < kComponents; ++k)
            if (CurveAt(static_cast<size_t>(k))) x[k] = static_cast<float>(CurveValue(static_cast<size_t>(k)));
        SetValue(x, true);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    const int n = VarSize.Value() + 1;
    const double full = std::pow(2.0, 8.0 * n) - 1.0;
    transform3d x = Value();
    for (int k = 0; k < kComponents; ++k)
    {
        double raw = 0.0;
        if (!ReadDmxNumber(VarOffset + k * n, n, raw)) return;
        // Unlike the single values there is no centre rule: raw 128 of 8 bits is 128 / 255.
        x[k] = Normalize.Value() ? Quantize(static_cast<float>(raw / full), k) : static_cast<float>(raw);
    }
    SetValue(x, true);
    lastDmxFrame = CurrentVariableFrame();
}

std::pair<float, float> VXTransformVariable::GetRange(int component)
{
    const int k = component >= 0 && component < kComponents ? component : 0;
    return {Minimum()[k], Maximum()[k]};
}

void VXTransformVariable::SetRange(std::pair<float, float> range, int component)
{
    if (component == -1)
        AcceptWholeRange(*input, transform3d::Filled(range.first), transform3d::Filled(range.second));
    else if (component >= 0 && component < kComponents)
        CommitComponentRange(*this, *input, component, range.first, range.second);
}

void VXTransformVariable::ApplyCurveColors()
{
    if (!curveSet) return;
    for (size_t k = 0; k < curveSet->curves.size() && k < static_cast<size_t>(kComponents); ++k)
        if (V1Curve* c = curveSet->curves[k]) std::copy_n(kCurveColours[k], 3, c->color);
}

void VXTransformVariable::RestoreDefault()
{
    input->value.Set(ClampComponents(input->defaultValue.Value(), Minimum(), Maximum()), PropFlag_Edit);
}

void VXTransformVariable::CreateCurves()
{
    if (!curveSet) return;
    AppendComponentCurves(kComponents, VariableType_Float);
    ApplyCurveColors();
}

void VXTransformVariable::RecordCurveKey(double time)
{
    const transform3d v = input->GetValue();
    const transform3d lo = Minimum(), hi = Maximum();
    for (int k = 0; k < kComponents; ++k)
    {
        const float f = lo[k] == hi[k] ? 0.0f : std::clamp((v[k] - lo[k]) / (hi[k] - lo[k]), 0.0f, 1.0f);
        KeyCurve(static_cast<size_t>(k), time, f);
    }
}

bool VXTransformVariable::GetComponentValue(int component, float& value)
{
    value = Value()[component >= 0 && component < kComponents ? component : 0];
    return true;
}

void VXTransformVariable::DrawAppearance()
{
    DrawDragRateCombo(input->dragRate, 90.0f * UiScale);
}

void VXTransformVariable::SetCurrentAsDefault(bool silent) { SetOrRecord(input->defaultValue, Value(), silent); }

void VXTransformVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    transform3d d = input->defaultValue.Value();
    // A component typed past what a float holds ("1e39") or no number is refused, as for the
    // other variables' defaults: a save would write it as 1.
    auto commit = [this] {
        VariableEditTransaction transaction;
        input->defaultValue.Commit();
    };
    // Each field is watched for an edit its menu's closing cuts short; the commit reads the
    // default as stored below, by then.
    bool changed = false, ended = false;
    for (const auto& [label, part] : {std::pair{"Pos##defaultValue0", &d.position},
                                      std::pair{"Rot##defaultValue0", &d.rotation},
                                      std::pair{"Scale##defaultValue0", &d.scale}})
    {
        const bool edited = DragFiniteFloats(label, &part->x, 3, 1.0f);
        WatchEditEnd(input->defaultValue, edited, commit);
        changed |= edited;
        ended |= ImGui::IsItemDeactivatedAfterEdit();
    }
    if (changed) input->defaultValue.Store(d);
    if (ended) commit();
    ImGui::TreePop();
}

void VXTransformVariable::DrawRangeEditor()
{
    if (!ImGui::TreeNode("Min and max")) return;
    DrawComponentRangeRows(*input, kComponents, kComponentNames, "transformMin", "transformMax", 90.0f * UiScale,
                           rangeChanged);
    ImGui::TreePop();
}

void VXTransformVariable::DrawRemapOption()
{
    DrawRemapValueEditor(Normalize);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("If enabled, the incoming DMX, OSC or MIDI value is remapped to Min Max range");
}

bool VXTransformVariable::CopyValueTo(VVariable* destination)
{
    return CopyValueToSameKind(*this, destination);
}

bool VXTransformVariable::SetFromInput(VNodeInput* from, bool silent)
{
    return TakeRangedPin(*this, *input, from, silent);
}

bool VXTransformVariable::DefaultComponentAsText(int component, std::string& text)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f",
                  input->defaultValue.Value()[component >= 0 && component < kComponents ? component : 0]);
    text = buffer;
    return true;
}

void VXTransformVariable::ReadData(const JsonValue& data)
{
    ReadFamilyData(*this, data, input.get());
    LogMisshapenStoredValue(*this, data,
                            {{"Value.Loc", 3, true}, {"Value.Rot", 3, true}, {"Value.Scale", 3, true},
                             {"Min", 9, true}, {"Max", 9, true}, {"Default", 9, true}, {"Scroll", 0, true}});
}
