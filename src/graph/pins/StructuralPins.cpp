#include "graph/pins/StructuralPins.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinRows.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <type_traits>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr int32_t kDisplayLifeline = 3;
constexpr int32_t kDisplayGroupName = 2;

void WriteCollapsed(JsonWriter& w, bool collapsed)
{
    w.StartObject();
    w.Key("Collapsed");
    w.Bool(collapsed);
    w.EndObject();
}

void ReadCollapsed(const JsonValue& value, bool& collapsed)
{
    if (!value.IsObject()) return;
    if (const JsonValue* m = FindJsonMember("Collapsed", value)) collapsed = m->IsBool() && m->GetBool();
}

template <class Group>
void AddMember(Group* group, std::vector<VNodeInputOutput*>& members, VNodeInputOutput* pin)
{
    if (!pin || std::find(members.begin(), members.end(), pin) != members.end()) return;
    // A pin belongs to one group of its side: one that a stored program names for another
    // group leaves its first one, which would otherwise go on counting it and keep its address
    // after a pin rebuild deletes it.
    Group*& current = [&]() -> Group*& {
        if constexpr (std::is_same_v<Group, VXGroupSeparatorInput>)
            return pin->group;
        else
            return pin->outputGroup;
    }();
    if (current && current != group)
        current->members.erase(std::remove(current->members.begin(), current->members.end(), pin),
                               current->members.end());
    current = group;
    members.push_back(pin);
}
} // namespace

VLifeInput::VLifeInput(VLayerNode* owner) : VNodeInput(PinDataType_Lifeline, std::string(), owner)
{
    displayType = kDisplayLifeline;
}

VLifeOutput::VLifeOutput(VLayerNode* owner) : VNodeOutput(PinDataType_Lifeline, std::string(), owner)
{
    displayType = kDisplayLifeline;
}

bool VLifeOutput::BeginFire(VNodeInput*& target)
{
    target = nullptr;
    if (connections.empty()) return false;
    updatedThisFrame = true;
    ++fireDepth;
    firing = true;
    target = connections.front();
    return true;
}

void VLifeOutput::EndFire()
{
    if (fireDepth > 0) --fireDepth;
    firing = fireDepth > 0;
}

void VLifeOutput::Fire(VLayerNode* loopSource)
{
    VNodeInput* target = nullptr;
    if (!BeginFire(target)) return;
    // The mark must not outlive the call, also when the downstream node throws.
    struct ClearMark
    {
        VLifeOutput& pin;
        ~ClearMark() { pin.EndFire(); }
    } clear{*this};
    if (target && target->ownerNode) target->ownerNode->Execute(loopSource);
}

// ---- event input -----------------------------------------------------------------------------

VXEventInput::VXEventInput(VLayerNode* owner, int32_t pinIndex)
    : VNodeInput(PinDataType_Event, "Trigger", owner), index(pinIndex)
{
    displayType = kDisplayLifeline;
    widgetWidth = 120.0f;
}

VXEventInput::VXEventInput(PinOwnerVariable* owner) : VNodeInput(PinDataType_Event, "Trigger", owner)
{
    displayType = kDisplayLifeline;
    widgetWidth = 120.0f;
}

void VXEventInput::HandleCommand(std::string command)
{
    if (command == "Trigger") counter = (counter + 1) & 0xff;
}

LayerState* VXEventInput::OwningLayer() const
{
    if (ownerVariable) return ownerVariable->OwningLayer();
    if (ownerNode) return ownerNode->OwningLayer();
    return nullptr;
}

bool VXEventInput::TryTrigger(bool force)
{
    if (!force)
        if (LayerState* layer = OwningLayer(); layer && !layer->IsActive()) return false;
    counter = (counter + 1) & 0xff;
    return true;
}

void VXEventInput::Trigger()
{
    if (!TryTrigger(false)) return;
    if (ownerVariable)
        SendObjectEvent(ownerVariable->VariableObjectId(), -1, "Trigger");
    else if (ownerNode)
        SendObjectEvent(ownerNode->VXId(), index, "Trigger");
}

void VXEventInput::Press()
{
    LayerState* layer = OwningLayer();
    if (!layer || layer->IsPlaying()) Trigger();
}

std::string VXEventInput::ButtonLabel() const
{
    constexpr size_t kLabelCapacity = 40;  // with the terminating NUL
    constexpr size_t kSuffix = sizeof("###event") - 1;
    size_t keep = std::min(name.size(), kLabelCapacity - 1 - kSuffix);
    // Never cut inside a UTF-8 sequence.
    if (keep < name.size())
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + "###event";
}

void VXEventInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    ImGui::PushID(UidText().c_str());
    // On a canvas the button follows the zoom like the node's rows.
    float scale = UiScale;
    if (drawList)
    {
        ImGui::SetCursorScreenPos(position);
        scale *= CurrentNodeCanvas().Scale();
    }
    if (ImGui::Button(ButtonLabel().c_str(), ImVec2(widgetWidth * scale, 24.0f * scale))) Press();
    ImGui::PopID();
}

// ---- blank pins --------------------------------------------------------------------------------

VXBlankInput::VXBlankInput(VLayerNode* owner, std::string pinName)
    : VNodeInput(PinDataType_Blank, std::move(pinName), owner)
{
    flags = PinFlag_NoValue;
}

VXBlankOutput::VXBlankOutput(VLayerNode* owner, std::string pinName)
    : VNodeOutput(PinDataType_Blank, std::move(pinName), owner)
{
    flags = PinFlag_NoValue;
}

// ---- group-name pins ---------------------------------------------------------------------------

VXGroupSeparatorInput::VXGroupSeparatorInput(VLayerNode* owner, std::string pinName)
    : VNodeInput(PinDataType_GroupName, std::move(pinName), owner)
{
    displayType = kDisplayGroupName;
}

void VXGroupSeparatorInput::WriteData(JsonWriter& w) { WriteCollapsed(w, collapsed); }
void VXGroupSeparatorInput::ReadData(const JsonValue& value) { ReadCollapsed(value, collapsed); }
void VXGroupSeparatorInput::AddToGroup(VNodeInputOutput* pin) { AddMember(this, members, pin); }

VXGroupSeparatorOutput::VXGroupSeparatorOutput(VLayerNode* owner, std::string pinName)
    : VNodeOutput(PinDataType_GroupName, std::move(pinName), owner)
{
    displayType = kDisplayGroupName;
}

void VXGroupSeparatorOutput::WriteData(JsonWriter& w) { WriteCollapsed(w, collapsed); }
void VXGroupSeparatorOutput::ReadData(const JsonValue& value) { ReadCollapsed(value, collapsed); }
void VXGroupSeparatorOutput::AddToGroup(VNodeInputOutput* pin) { AddMember(this, members, pin); }

void ResolvePinGroups(const std::vector<VNodeInput*>& inputs, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeInput* pin : inputs)
    {
        if (!pin || pin->pendingGroupId.empty()) continue;
        for (VNodeInput* candidate : inputs)
            if (auto* g = dynamic_cast<VXGroupSeparatorInput*>(candidate);
                g && g != pin && g->idText == pin->pendingGroupId)
            {
                g->AddToGroup(pin);
                break;
            }
    }
    for (VNodeOutput* pin : outputs)
    {
        if (!pin || pin->pendingGroupId.empty()) continue;
        for (VNodeOutput* candidate : outputs)
            if (auto* g = dynamic_cast<VXGroupSeparatorOutput*>(candidate);
                g && g != pin && g->idText == pin->pendingGroupId)
            {
                g->AddToGroup(pin);
                break;
            }
    }
}
