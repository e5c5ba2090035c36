/*
 * Feeds one true/false pin value from a curve, DMX, a caller or another variable's pin. Update
 * writes the curve's result before the DMX one, both silently, so a number read in the same frame
 * wins. SetValue's silent flag chooses between SetSilently and Set. The default is stored apart
 * and takes over the current value in SetCurrentAsDefault.
 */
#include "variables/VBooleanVariable.h"

#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"

#include <imgui.h>

VBooleanVariable::VBooleanVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VBooleanInput>(id, VariableType_Boolean, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("Boolean"));
    curveSet = std::make_unique<VariableCurveSet>();
    if (createCurves) AppendComponentCurves(1, VariableType_Boolean);
    ApplyCurveColors();
}

void VBooleanVariable::SetValue(bool v, bool silent)
{
    if (silent) input->value.SetSilently(v);
    else input->value.Set(v);
}

void VBooleanVariable::Update()
{
    // The curve says true from half way up; any non-zero DMX number is true; Normalize plays
    // no part.
    if (CurvesDriveValue())
    {
        SetValue(CurveValue(0) >= 0.5, true);
        lastCurveFrame = CurrentVariableFrame();
    }
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    double raw = 0.0;
    // VarSize holds the channel count less one: 0 reads one channel, 1 reads two. A failed read
    // returns before SetValue, so a curve result from above stays.
    if (!ReadDmxNumber(VarOffset, VarSize.Value() + 1, raw)) return;
    SetValue(raw != 0.0, true);
    lastDmxFrame = CurrentVariableFrame();
}

void VBooleanVariable::BindValuePointer(bool* p)
{
    if (!p) return;
    input->value.Attach(p);
    Removable = false;
}

bool VBooleanVariable::GetComponentValue(int, float& value)
{
    value = Value() ? 1.0f : 0.0f;
    return true;
}

void VBooleanVariable::SetCurrentAsDefault(bool silent)
{
    if (silent) input->defaultValue.SetSilently(Value());
    else input->defaultValue.Set(Value());
}

void VBooleanVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    // The checkbox edits this local copy, so the stored default changes only through Set, inside
    // the transaction.
    bool v = input->defaultValue.Value();
    if (ImGui::Checkbox("##defaultValue", &v))
    {
        VariableEditTransaction transaction;
        input->defaultValue.Set(v);
    }
    ImGui::TreePop();
}

bool VBooleanVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VBooleanVariable*>(destination);
    if (!other || destination->dataType != VariableType_Boolean) return false;
    other->SetValue(Value(), true);
    return true;
}

bool VBooleanVariable::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<VBooleanInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_Boolean) return false;
    SetValue(pin->GetValue(), silent);
    // Must follow SetValue: the default is taken from the value just stored, and the other order
    // would pick up the old one.
    SetCurrentAsDefault(silent);
    return true;
}

bool VBooleanVariable::DefaultValueAsText(std::string& text)
{
    text = input->defaultValue.Value() ? "TRUE" : "FALSE";
    return true;
}
