/*
 * Keeps a two-component whole-number size within limits for each component and feeds it from
 * curves, DMX, pins or the editor. Update takes curve results first, then lets a DMX packet
 * replace them, and both go silently through SetValue, which clamps. Saturated turns the double
 * results into ints before that clamp, so an oversized result ends at a limit instead of
 * overflowing. Index 0 is the width and index 1 the height, in values, curves and DMX channel
 * groups alike.
 */
#include "variables/VResolutionVariable.h"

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
#include <limits>

namespace
{
glm::ivec2 ClampSize(glm::ivec2 v, glm::ivec2 lo, glm::ivec2 hi)
{
    // The upper limit is applied last, so it wins when the limits are crossed: with lo 100 and hi
    // 50, a value of 70 becomes 100 and then 50. std::clamp would be undefined for such limits.
    for (int k = 0; k < 2; ++k) v[k] = std::min(hi[k], std::max(lo[k], v[k]));
    return v;
}

// A curve or DMX result as a whole number; outside the int range it saturates.
int32_t Saturated(double x)
{
    // The tests come before the cast because converting a NaN or an out-of-range double to int is
    // undefined behaviour. NaN compares false with both limits, so it needs its own test.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    // The cast drops the fraction towards zero, 2.9 giving 2 and -2.9 giving -2, so a caller that
    // wants the nearest number rounds first.
    return static_cast<int32_t>(x);
}
} // namespace

VResolutionVariable::VResolutionVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VXResolutionInput>(id, VariableType_Resolution, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Resolution"));
    // The set must exist before CreateCurves, which returns at once without one. It is made even
    // when no curves are wanted, so that they can be added later.
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) CreateCurves();
    ApplyCurveColors();
}

void VResolutionVariable::SetValue(glm::ivec2 v, bool silent)
{
    SetOrRecord(input->value, ClampSize(v, Minimum(), Maximum()), silent);
}

double VResolutionVariable::Quantize(double fraction, int component) const
{
    // Only 1 selects the height; an odd component falls back to the width instead of indexing past
    // the vector.
    const int k = component == 1 ? 1 : 0;
    return QuantizeByDragRate(Minimum()[k], Maximum()[k], fraction, input->dragRate.Value());
}

void VResolutionVariable::Update()
{
    // Curve 0 drives the width, curve 1 the height; DMX read in the same frame overrides them.
    if (CurvesDriveValue())
    {
        glm::ivec2 x = Value();
        // A missing curve leaves its component at the current value. std::round takes halves away
        // from zero, so 2.5 becomes 3.
        for (int k = 0; k < 2; ++k)
            if (CurveAt(static_cast<size_t>(k))) x[k] = Saturated(std::round(CurveValue(static_cast<size_t>(k))));
        SetValue(x, true);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    // VarSize is one less than the channels per component. With VarSize 1, n is 2: the width is
    // read at VarOffset and the height at VarOffset + 2.
    const int n = VarSize.Value() + 1;
    glm::ivec2 x = Value();
    for (int k = 0; k < 2; ++k)
    {
        double raw = 0.0;
        // Leaving here, before SetValue, means that width and height change together or not at
        // all; lastDmxFrame stays as it was too.
        if (!ReadDmxNumber(VarOffset + k * n, n, raw)) return;
        // With 8 bits and a symmetric range 127 and 128 both reach the centre exactly.
        x[k] = Normalize.Value() ? Saturated(std::trunc(Quantize(DmxFraction(raw, n, Minimum()[k], Maximum()[k]), k)))
                                 : Saturated(raw);
    }
    SetValue(x, true);
    lastDmxFrame = CurrentVariableFrame();
}

std::pair<float, float> VResolutionVariable::GetRange(int component)
{
    const int k = component == 1 ? 1 : 0;
    // A float holds every whole number exactly only up to 16777216, so larger limits may come back
    // rounded.
    return {static_cast<float>(Minimum()[k]), static_cast<float>(Maximum()[k])};
}

void VResolutionVariable::SetRange(std::pair<float, float> range, int component)
{
    // Fractions are cut towards zero, so 99.9 gives 99. A component other than -1, 0 or 1 changes
    // nothing.
    const int lo = Saturated(range.first), hi = Saturated(range.second);
    if (component == -1)
        AcceptWholeRange(*input, glm::ivec2(lo), glm::ivec2(hi));
    else if (component == 0 || component == 1)
        CommitComponentRange(*this, *input, component, lo, hi);
}

void VResolutionVariable::ApplyCurveColors()
{
    static constexpr float kColours[2][3] = {{1.0f, 0.39f, 0.23f}, {0.75f, 0.4f, 0.2f}};
    if (!curveSet) return;
    for (size_t k = 0; k < curveSet->curves.size() && k < 2; ++k)
        if (V1Curve* c = curveSet->curves[k]) std::copy_n(kColours[k], 3, c->color);
}

void VResolutionVariable::BindValuePointer(int32_t* p)
{
    if (!p) return;
    // The two ints are viewed as one glm::ivec2, so the height must directly follow the width in
    // memory, and both must stay alive while the variable is bound.
    input->value.Attach(reinterpret_cast<glm::ivec2*>(p));
    Removable = false;
}

void VResolutionVariable::CreateCurves()
{
    if (!curveSet) return;
    AppendComponentCurves(2, VariableType_Integer);
    ApplyCurveColors();
}

void VResolutionVariable::RecordCurveKey(double time)
{
    const glm::ivec2 v = input->GetValue();
    const glm::ivec2 lo = Minimum(), hi = Maximum();
    for (int k = 0; k < 2; ++k)
    {
        // Curve keys are fractions of the range, not pixels: a width of 960 in 0..1920 is keyed as
        // 0.5. Equal limits give 0 instead of a division by zero. The subtraction is done in
        // double because the distance between two ints can exceed the int range.
        const double f = lo[k] == hi[k] ? 0.0
                                        : std::clamp((static_cast<double>(v[k]) - lo[k]) / (static_cast<double>(hi[k]) - lo[k]),
                                                     0.0, 1.0);
        KeyCurve(static_cast<size_t>(k), time, f);
    }
}

void VResolutionVariable::DrawValueWidget() { DrawPinValueWidget(input.get()); }

bool VResolutionVariable::GetComponentValue(int component, float& value)
{
    value = static_cast<float>(Value()[component == 1 ? 1 : 0]);
    return true;
}

void VResolutionVariable::DrawAppearance()
{
    DrawDragRateCombo(input->dragRate, 90.0f * UiScale);
}

void VResolutionVariable::SetCurrentAsDefault(bool silent) { SetOrRecord(input->defaultValue, Value(), silent); }

void VResolutionVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    ProportionalEditActive = ImGui::GetIO().KeyCtrl;
    DragIVec2Property("##defaultValue", input->defaultValue, 1.0f);
    EndProportionalEdit();
    ImGui::TreePop();
}

void VResolutionVariable::DrawRangeEditor()
{
    if (!ImGui::TreeNode("Min and max")) return;
    static constexpr const char* kLetters[2] = {"W", "H"};
    DrawComponentRangeRows(*input, 2, kLetters, "resolutionMin", "resolutionMax", 90.0f * UiScale, rangeChanged);
    ImGui::TreePop();
}

void VResolutionVariable::DrawRemapOption()
{
    DrawRemapValueEditor(Normalize);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("If enabled, the incoming DMX, OSC or MIDI value is remapped to Min Max range");
}

bool VResolutionVariable::CopyValueTo(VVariable* destination)
{
    return CopyValueToSameKind(*this, destination);
}

bool VResolutionVariable::SetFromInput(VNodeInput* from, bool silent)
{
    return TakeRangedPin(*this, *input, from, silent);
}

bool VResolutionVariable::DefaultComponentAsText(int component, std::string& text)
{
    text = std::to_string(input->defaultValue.Value()[component == 1 ? 1 : 0]);
    return true;
}

void VResolutionVariable::ReadData(const JsonValue& data)
{
    ReadFamilyData(*this, data, input.get());
    LogMisshapenStoredValue(*this, data,
                            {{"Value", 2, false}, {"Min", 2, false}, {"Max", 2, false}, {"Default", 2, false},
                             {"Scroll", 0, false}});
}
