#include "variables/VColorVariable.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include "core/util/DmxValueDecoder.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"
#include "variables/VariableDmxInput.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>

namespace
{
int Component(int component) { return component >= 0 && component < 4 ? component : 0; }
} // namespace

VColorVariable::VColorVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VColorInput>(id, VariableType_Color, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Color"));
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) CreateCurves();
}

// Red, green, blue and alpha, each on a curve of its own in its component colour, starting at
// the colour's own component.
void VColorVariable::CreateCurves()
{
    const PinColor c = glm::clamp(Value(), PinColor(0.0f), PinColor(1.0f));
    AppendComponentCurves({c[0], c[1], c[2], c[3]}, VariableType_Float);
}

void VColorVariable::RecordCurveKey(double time)
{
    // What the pin shows: a wired pin's incoming colour, not the own colour under it.
    const PinColor c = input->GetValue();
    for (int i = 0; i < 4; ++i) KeyCurve(static_cast<size_t>(i), time, std::clamp(c[i], 0.0f, 1.0f));
}

bool VColorVariable::SetValue(const PinColor& colour, bool silent)
{
    if (input->editing) return false;
    if (silent) input->value.SetSilently(colour);
    else input->value.Set(colour);
    return true;
}

void VColorVariable::Update()
{
    // The curves' colour (kept while the colour widget is being edited); then DMX: red at the
    // offset, then green, blue and alpha n channels apart; Normalize plays no part.
    if (CurvesDriveValue())
    {
        SetValue(PinColor(static_cast<float>(CurveValue(0)), static_cast<float>(CurveValue(1)),
                          static_cast<float>(CurveValue(2)), static_cast<float>(CurveValue(3))),
                 true);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    std::array<float, 4> rgba{};
    if (!DecodeDmxColour(GetVariableDmxInput().Buffer(), rgba, VarOffset, VarSize.Value() + 1)) return;
    SetValue(PinColor(rgba[0], rgba[1], rgba[2], rgba[3]), true);
    lastDmxFrame = CurrentVariableFrame();
}

void VColorVariable::BindValuePointer(glm::vec4* colour)
{
    if (!colour) return;
    input->value.Attach(colour);
    Removable = false;
}

bool VColorVariable::GetComponentValue(int component, float& value)
{
    value = Value()[Component(component)];
    return true;
}

void VColorVariable::SetCurrentAsDefault(bool silent)
{
    if (silent) input->defaultValue.SetSilently(Value());
    else input->defaultValue.Set(Value());
}

void VColorVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    PinColor c = input->defaultValue.Value();
    const bool changed = ColorEditFinite("##defaultValue", &c[0], 4);
    if (changed) input->defaultValue.Store(c);
    auto commit = [this] {
        VariableEditTransaction transaction;
        input->defaultValue.Commit();
    };
    WatchEditEnd(input->defaultValue, changed, commit);
    if (ImGui::IsItemDeactivatedAfterEdit()) commit();
    ImGui::TreePop();
}

bool VColorVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VColorVariable*>(destination);
    if (!other || destination->dataType != VariableType_Color) return false;
    // A destination being edited keeps the user's colour; the copy still counts as made.
    other->SetValue(Value(), true);
    return true;
}

bool VColorVariable::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<VColorInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_Color) return false;
    SetValue(pin->GetValue(), silent);
    SetCurrentAsDefault(silent);
    return true;
}

bool VColorVariable::DefaultComponentAsText(int component, std::string& text)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", input->defaultValue.Value()[Component(component)]);
    text = buffer;
    return true;
}
