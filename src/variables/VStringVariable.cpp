/*
 * Holds a text value and feeds it from callers, a pin or DMX. Pins and copies pass through
 * SetText, which strips the bars, while a DMX number goes straight to the input as digits, which
 * contain none. The default is a shorter text with its own edit buffer, committed when the edit
 * ends.
 */
#include "variables/VStringVariable.h"

#include "core/util/StringHelpers.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>

namespace
{
std::string WithoutBars(std::string text)
{
    // std::remove only moves the kept characters forward, and erase then cuts the leftover tail:
    // "a|b|c" becomes "abc".
    text.erase(std::remove(text.begin(), text.end(), '|'), text.end());
    return text;
}
} // namespace

VStringVariable::VStringVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VGenericVariable<VStringInput>(id, VariableType_String, group)
{
    lastDmxCounter = 0;
    if (group) Name.SetText(group->MakeUniqueName("String"));
    (void)createCurves;  // a text has no curves
}

void VStringVariable::SetText(const std::string& text, bool silent)
{
    const std::string clean = WithoutBars(text);
    if (silent) input->value.SetSilently(clean);
    else input->value.Set(clean);
}

void VStringVariable::Update()
{
    // A DMX number becomes its decimal text when it changes (or the first time).
    if (!TakeDmxPacket(*this, lastDmxCounter)) return;
    double raw = 0.0;
    if (ReadDmxNumber(VarOffset, VarSize.Value() + 1, raw))
    {
        const int64_t r = static_cast<int64_t>(raw);
        // Only a changed number is written, so a text set by other means stays until the DMX value
        // moves. The flag lets a first value of 0 through, since lastDmxNumber also starts at 0.
        if (!dmxNumberApplied || r != lastDmxNumber)
        {
            input->value.SetSilently(std::to_string(r));
            lastDmxNumber = r;
            dmxNumberApplied = true;
        }
    }
    lastDmxFrame = CurrentVariableFrame();
}

void VStringVariable::BindValuePointer(char* text, size_t capacity)
{
    // The pin writes at most 31 characters and a terminating zero into the outside text.
    if (!text || capacity < VXPtrOverrideStringProperty::kBufferSize) return;
    // The outside text is not copied into a buffer of this class, so it must outlive the binding.
    input->value.AttachBuffer(text);
    input->value.Accept();
    Removable = false;
}

void VStringVariable::SetCurrentAsDefault(bool silent)
{
    const std::string text = CutTextAtCharacter(Text(), 31);
    if (silent) input->defaultValue.SetText(text);
    else input->defaultValue.SetAndCommit(text);
}

void VStringVariable::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    // The field holds 30 characters, one fewer than the default can hold.
    if (!editingDefault)
        CopyTextToBuffer(defaultEdit, sizeof defaultEdit, input->defaultValue.Text());
    ImGui::InputText("##defaultValue", defaultEdit, sizeof defaultEdit);
    // Remembered for the next draw: while the field is active the buffer is not refilled, or the
    // stored default would overwrite what is being typed.
    editingDefault = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        // Lives to the end of this block, so the commit below falls inside it.
        VariableEditTransaction transaction;
        input->defaultValue.SetAndCommit(defaultEdit);
    }
    ImGui::TreePop();
}

bool VStringVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VStringVariable*>(destination);
    if (!other || destination->dataType != VariableType_String) return false;
    other->SetText(input->GetValue(), true);
    return true;
}

bool VStringVariable::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<VStringInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_String) return false;
    SetText(pin->GetValue(), silent);
    // Must follow SetText, because the default is taken from the text the variable holds by then.
    SetCurrentAsDefault(silent);
    return true;
}

bool VStringVariable::DefaultValueAsText(std::string& text)
{
    text = CutTextAtCharacter(input->DefaultText(), 63);
    return true;
}
