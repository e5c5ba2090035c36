#include "variables/VFloatVariable.h"

#include "core/object/UndoController.h"
#include "core/util/DmxValueDecoder.h"
#include "core/util/SmallDataHelpers.h"
#include "graph/pins/TimecodePins.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "variables/ComponentVariableSteps.h"
#include "variables/VVariableSubList.h"
#include "variables/VariableDmxInput.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <imgui.h>

namespace
{
constexpr const char* kDragRateLabels[kDragRateCount] = {"1000x", "100x", "10x", "1x", "0.1x", "0.01x", "0.001x", "Automatic"};

// A transaction with an empty action name around one recorded edit.
struct EditTransaction
{
    EditTransaction()
    {
        if (UndoController* undo = GetUndoController(); undo && !undo->InTransaction())
        {
            undo->BeginTransaction("");
            open = true;
        }
    }
    ~EditTransaction()
    {
        if (open)
            if (UndoController* undo = GetUndoController()) undo->EndTransaction(true);
    }
    bool open = false;
};

float ConnectedOrOwnValue(const VXFloatInput& pin) { return pin.GetValue(); }
} // namespace

const char* DragRateLabel(int32_t index)
{
    return index >= 0 && index < kDragRateCount ? kDragRateLabels[index] : kDragRateLabels[7];
}

void DrawDragRateCombo(VXProperty<int32_t>& dragRate, float width)
{
    ImGui::SetNextItemWidth(width);
    int rate = std::clamp(dragRate.Value(), 0, kDragRateCount - 1);
    if (ImGui::Combo("Drag rate", &rate, kDragRateLabels, kDragRateCount)) dragRate.Set(rate);
}

VFloatVariable::VFloatVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VXFloatInput>(id, VariableType_Float, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Float"));
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) AppendComponentCurves(1, VariableType_Float);
    ApplyCurveColors();
}

float VFloatVariable::Clamped(float x) const
{
    if (Appearance() == 1) return x;
    return std::min(Maximum(), std::max(Minimum(), x));
}

void VFloatVariable::SetValue(float x, bool silent)
{
    // A time is never clamped, so a number that is no time is refused instead.
    if (Appearance() == 1 && !std::isfinite(x)) return;
    x = Clamped(x);
    if (silent) input->value.SetSilently(x);
    else input->value.Set(x, PropFlag_Edit);
}

float VFloatVariable::Quantize(float fraction) const
{
    const double v = Minimum() + (static_cast<double>(Maximum()) - Minimum()) * fraction;
    const int32_t p = std::clamp(input->dragRate.Value(), 3, 6) - 3;
    const double k = std::pow(10.0, p);
    return static_cast<float>(std::round(v * k) / k);
}

void VFloatVariable::SetConstant(float x)
{
    x = Clamped(x);
    input->value.SetSilently(x);
    // The keys hold fractions of the range, so the constant is keyed as its fraction: a
    // curve switched on later reproduces the value instead of running off the range.
    if (V1Curve* c = CurveAt(0))
    {
        const float mn = Minimum(), mx = Maximum();
        const float f = mx == mn ? 0.0f : std::clamp((x - mn) / (mx - mn), 0.0f, 1.0f);
        c->SetAllValues(f);
    }
}

void VFloatVariable::Update()
{
    // The curve value of this frame comes first; DMX read in the same frame overrides it.
    if (CurvesDriveValue())
    {
        input->value.SetSilently(Clamped(static_cast<float>(CurveValue(0))));
        lastCurveFrame = CurrentVariableFrame();
    }
    if ((InputSource.Value() & InputSource_Dmx) == 0 || !IncludeInDMX.Value() || VarOffset < 0) return;
    const VariableDmxInput& dmx = GetVariableDmxInput();
    const int32_t counter = dmx.Counter(VarOffset / kDmxUniverseSize);
    if (counter == lastDmxCounter) return;
    lastDmxCounter = counter;
    const int n = VarSize.Value() + 1;
    float raw = 0.0f;
    if (!DecodeDmxValue(dmx.Buffer(), raw, VarOffset, n)) return;
    float x = raw;
    if (Normalize.Value())
    {
        const double full = std::pow(2.0, 8.0 * n) - 1.0;
        double fraction = raw / full;
        if (n == 1 && std::fabs(Minimum()) == std::fabs(Maximum()) && (raw == 127.0f || raw == 128.0f)) fraction = 0.5;
        x = Quantize(static_cast<float>(fraction));
    }
    input->value.SetSilently(Clamped(x));
    lastDmxFrame = CurrentVariableFrame();
}

std::pair<float, float> VFloatVariable::GetRange(int) { return {Minimum(), Maximum()}; }

void VFloatVariable::SetRange(std::pair<float, float> range, int component)
{
    input->minimum.Store(range.first);
    input->maximum.Store(range.second);
    if (component == -1)
    {
        input->minimum.Accept();
        input->maximum.Accept();
        return;
    }
    // The curve's keys keep their absolute values: remapped from the committed range.
    RemapCurve(static_cast<size_t>(component), {input->minimum.committed, input->maximum.committed}, range);
    input->minimum.Commit();
    input->maximum.Commit();
}

void VFloatVariable::ApplyCurveColors() { ColorFirstCurve(1.0f, 0.27f, 0.55f); }

std::string VFloatVariable::GetTypeName() { return Appearance() == 1 ? "Float as time" : "Float"; }

void VFloatVariable::BindValuePointer(float* p)
{
    if (!p) return;
    input->value.Attach(p);
    Removable = false;
}

void VFloatVariable::ReapplyValue() { input->value.SetSilently(Clamped(*input->value.ValuePtr())); }

void VFloatVariable::CreateCurves() { AppendComponentCurves(1, VariableType_Float); }

void VFloatVariable::RecordCurveKey(double time)
{
    const auto [mn, mx] = GetRange(0);
    // What the pin shows: a wired pin's incoming value, not the own value under it.
    const float v = ConnectedOrOwnValue(*input);
    const float f = mx == mn ? 0.0f : std::clamp((v - mn) / (mx - mn), 0.0f, 1.0f);
    KeyCurve(0, time, f);
}

bool VFloatVariable::DrawValueEditor()
{
    ImGui::PushID(input->UidText().c_str());
    float v = *input->value.ValuePtr();
    bool ended = false;
    if (Appearance() == 1)
    {
        // A time: hours, minutes, seconds and frames at the project rate under "UseHMSF", as
        // the time pins edit it, else seconds.
        ImGui::SetNextItemWidth(input->GetWidgetWidth() * 2.0f * UiScale - 20.0f - ImGui::GetStyle().ItemSpacing.x);
        if (DragTimeSeconds("##value", gTimecodePinsUseHmsf, &v, PinTimecodeRate())) input->value.Store(v);
    }
    else
    {
        ImGui::SetNextItemWidth(input->GetWidgetWidth() * UiScale);
        // The field takes a range of one value, or one whose minimum lies above its maximum, for
        // no range at all: what it gives is held to the range as a set value is.
        const float lo = Minimum(), hi = Maximum();
        if (DragScalarClamped("##value", ImGuiDataType_Float, &v, GetDragSpeed(lo, hi, input->dragRate.Value(), true), &lo,
                              &hi, "%.3f"))
            input->value.Store(Clamped(v));
    }
    ended = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::PopID();
    return ended;
}

bool VFloatVariable::GetComponentValue(int, float& value)
{
    value = *input->value.ValuePtr();
    return true;
}

void VFloatVariable::DrawAppearance()
{
    if (Appearance() != -1)
    {
        ImGui::SetNextItemWidth(128.0f * UiScale);
        static const char* const kModes[] = {"As Float", "As Time"};
        int mode = Appearance() == 1 ? 1 : 0;
        if (ImGui::Combo("Appearance", &mode, kModes, 2))
        {
            EditTransaction transaction;
            input->mode.Set(mode);
        }
    }
    DrawDragRateCombo(input->dragRate, 90.0f * UiScale);
}

void VFloatVariable::SetCurrentAsDefault(bool silent)
{
    const float v = *input->value.ValuePtr();
    if (silent) input->defaultValue.SetSilently(v);
    else input->defaultValue.Set(v);
}

void VFloatVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    float v = input->defaultValue.Value();
    // A default typed past what a float holds, or no number, is refused as for a vector.
    const bool changed = DragFiniteFloats("##defaultValue", &v, 1, 1.0f);
    if (changed) input->defaultValue.Store(v);
    auto commit = [this] {
        EditTransaction transaction;
        input->defaultValue.Commit();
    };
    WatchEditEnd(input->defaultValue, changed, commit);
    if (ImGui::IsItemDeactivatedAfterEdit()) commit();
    ImGui::TreePop();
}

void VFloatVariable::DrawRangeEditor()
{
    if (!ImGui::TreeNode("Min and max")) return;
    float lo = Minimum(), hi = Maximum();
    ImGui::SetNextItemWidth(90.0f * UiScale);
    // Unbounded fields that take a typed expression as every numeric field does.
    bool edited = DragScalarClamped("##minmax0", ImGuiDataType_Float, &lo, 1.0f, nullptr, nullptr, "%.3f");
    const bool minEnded = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f * UiScale);
    edited |= DragScalarClamped("X##minmax1", ImGuiDataType_Float, &hi, 1.0f, nullptr, nullptr, "%.3f");
    const bool maxEnded = ImGui::IsItemDeactivatedAfterEdit();
    // A bound typed past what a float holds ("1e39", "inf") or no number ("nan") is refused:
    // taken, it would remap every key of the curve onto one end of the range.
    const bool finite = std::isfinite(lo) && std::isfinite(hi);
    if (edited && finite)
    {
        input->minimum.Store(lo);
        input->maximum.Store(hi);
    }
    if ((minEnded || maxEnded) && !finite)
    {
        input->minimum.Store(input->minimum.committed);
        input->maximum.Store(input->maximum.committed);
    }
    else if (minEnded || maxEnded)
    {
        EditTransaction transaction;
        SetRange({lo, hi}, 0);
        const float v = *input->value.ValuePtr();
        if (minEnded && v < lo) input->value.Set(lo);
        if (maxEnded && v > hi) input->value.Set(hi);
        rangeChanged = true;
    }
    ImGui::TreePop();
}

void VFloatVariable::DrawRemapOption()
{
    bool on = Normalize.Value();
    if (ImGui::Checkbox("Remap value", &on)) Normalize.Set(on);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("If enabled, the incoming DMX, OSC or MIDI value is remapped to Min Max range");
}

bool VFloatVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VFloatVariable*>(destination);
    if (!other || destination->dataType != VariableType_Float) return false;
    const float value = *input->value.ValuePtr();
    // A number that is no time is refused: the copy failed, and the connection shows it.
    if (other->Appearance() == 1 && !std::isfinite(value)) return false;
    other->input->value.SetSilently(other->Clamped(value));
    return true;
}

bool VFloatVariable::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<VXFloatInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_Float) return false;
    // Appearance first: a value shown as time is never clamped.
    if (silent)
    {
        input->minimum.SetSilently(pin->minimum.Value());
        input->maximum.SetSilently(pin->maximum.Value());
        input->dragRate.SetSilently(pin->dragRate.Value());
        input->mode.SetSilently(pin->mode.Value());
    }
    else
    {
        input->minimum.Set(pin->minimum.Value());
        input->maximum.Set(pin->maximum.Value());
        input->dragRate.Set(pin->dragRate.Value());
        input->mode.Set(pin->mode.Value());
    }
    SetValue(ConnectedOrOwnValue(*pin), silent);
    SetCurrentAsDefault(silent);
    return true;
}

bool VFloatVariable::DefaultValueAsText(std::string& text)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", input->defaultValue.Value());
    text = buffer;
    return true;
}
