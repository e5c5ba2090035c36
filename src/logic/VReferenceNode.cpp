#include "logic/VReferenceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VXEventVariable.h"
#include "logic/LogicNodeSupport.h"
#include "logic/VariableTransfer.h"
#include "ui/DrawingHelpers.h"

#include <algorithm>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
int32_t EventCounterOf(VVariable* variable)
{
    auto* event = dynamic_cast<VXEventVariable*>(variable);
    return event ? event->Counter() : 0;
}

// The data type a variable gives its pin; an Event variable's getter output may also be a
// plain lifeline (older files).
bool PinTypeFits(int32_t pinType, int32_t variableType)
{
    return pinType == variableType || (variableType == PinDataType_Event && pinType == PinDataType_Lifeline);
}

// An Event getter that takes its variable fires for the triggers from then on: the count the
// variable reached before (a drop, a paste, an undone removal) is no trigger of this node.
void CountTriggersFromNow(VReferenceNode& node)
{
    VVariable* variable = node.Variable();
    if (node.IsGetter && variable && variable->dataType == PinDataType_Event) node.LastEventCount = EventCounterOf(variable);
}

size_t WireCount(const VNodeInputOutput& pin)
{
    if (auto* in = dynamic_cast<const VNodeInput*>(&pin)) return in->connections.size();
    if (auto* out = dynamic_cast<const VNodeOutput*>(&pin)) return out->connections.size();
    return 0;
}

// A pin's wires go through its window, recorded, before the pin itself: an undo then brings the
// pin back before the wires that end on it. Stops once the window holds no wire of the pin.
void DropWiresOf(LayerNodeWindow* window, VNodeInputOutput* pin)
{
    if (!window || !pin) return;
    while (pin->IsConnected())
    {
        const size_t before = WireCount(*pin);
        window->RemoveConnectionOfPin(pin);
        if (WireCount(*pin) >= before) break;
    }
}
} // namespace

VReferenceNode::VReferenceNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kReferenceNodeTypeId, position),
      ReferencedVariable(this, kReferencedVariablePropertyId, nullptr, RecordPropertyChange)
{
    AddProperty(&ReferencedVariable);
    nodeFlags = NodeFlag_DynamicPins;
}

VReferenceNode::VReferenceNode(uint32_t id, const glm::vec2& position, VVariable* variable, bool getter)
    : VReferenceNode(id, position)
{
    ReferencedVariable.SetSilently(variable);
    IsGetter = getter;
    if (!getter)
    {
        CreateInLife();
        CreateOutLife();
    }
    BuildPins(false);
    SyncObjectPinValue();
    CountTriggersFromNow(*this);
}

VReferenceNode::~VReferenceNode() = default;

VNodeInputOutput* VReferenceNode::DataPin() const
{
    if (IsGetter) return outputs.empty() ? nullptr : outputs.front();
    return inputs.empty() ? nullptr : inputs.front();
}

void VReferenceNode::AppendHeldItemsOf(const VNodeInputOutput& pin, std::vector<VDragDropItem*>& items) const
{
    VVariable* variable = Variable();
    if (!variable || &pin != DataPin()) return;
    items.push_back(variable);
    if (VNodeInput* own = variable->GetInput()) own->AppendHeldItems(items);
}

bool VReferenceNode::BuildPins(bool recordUndo)
{
    VVariable* variable = Variable();
    if (!variable) return true;
    PinLabel = variable->NameText();
    VNodeInputOutput* made = nullptr;
    auto* asset = dynamic_cast<VAssetVariable*>(variable);
    auto* object = dynamic_cast<VXObjectVariable*>(variable);
    if (IsGetter)
    {
        made = AddOutput(variable->dataType, PinLabel.c_str());
        // An asset getter delivers only assets of its variable's kind; an object getter says
        // which kinds of object it carries.
        if (auto* out = dynamic_cast<VAssetOutput*>(made); out && asset) out->kind = asset->AssetKind();
        if (auto* out = dynamic_cast<VXObjectOutput*>(made); out && object) out->kind = object->Pin()->kindFilter.current;
        if (variable->dataType == PinDataType_Event) IsEvent = true;
    }
    else
    {
        made = AddInput(variable->dataType, PinLabel.c_str());
        if (auto* in = dynamic_cast<VAssetInput*>(made); in && asset) in->kind = in->filter = asset->AssetKind();
        if (auto* in = dynamic_cast<VXObjectInput*>(made); in && object)
        {
            if (recordUndo) in->kindFilter.Set(object->Pin()->kindFilter.current);
            else in->kindFilter.SetSilently(object->Pin()->kindFilter.current);
        }
    }
    if (made && recordUndo) RecordPinEdit(*made, true);
    OnPinsChanged();
    return true;
}

bool VReferenceNode::RemovePins()
{
    while (!inputs.empty())
    {
        VNodeInput* pin = inputs.back();
        DropWiresOf(window, pin);
        if (pin) RecordPinEdit(*pin, false);
        inputs.pop_back();
        DestroyPin(pin);
    }
    while (!outputs.empty())
    {
        VNodeOutput* pin = outputs.back();
        DropWiresOf(window, pin);
        if (pin) RecordPinEdit(*pin, false);
        outputs.pop_back();
        DestroyPin(pin);
    }
    OnPinsChanged();
    return true;
}

bool VReferenceNode::InScope(VVariable* variable) const
{
    if (!variable) return false;
    if (!window) return true;
    VVariableList* list = variable->List();
    if (!list || list->IsGlobal()) return true;
    // A layer's, object's or content area's variable belongs to its owner's node window.
    VLayerWindow* owner = variable->GetOwnerWindow();
    return owner && static_cast<LayerNodeWindow*>(owner) == window;
}

bool VReferenceNode::ResolveReference()
{
    if (!PendingReference.pending) return false;
    VXObject* object = PendingReference.byId ? FindObjectById(PendingReference.id)
                                             : (PendingReference.key.size() == 16 ? FindObjectByKey(PendingReference.key.c_str())
                                                                                   : nullptr);
    auto* variable = dynamic_cast<VVariable*>(object);
    if (!variable || !InScope(variable)) return false;
    VNodeInputOutput* pin = DataPin();
    if (!pin || !PinTypeFits(pin->DataTypeId(), variable->dataType)) return false;
    ReferencedVariable.SetSilently(variable);
    SyncObjectPinValue();
    CountTriggersFromNow(*this);
    if (variable->dataType == PinDataType_Texture) nodeFlags |= static_cast<uint32_t>(NodeFlag_PreviewIcon);
    return true;
}

void VReferenceNode::SyncObjectPinValue()
{
    // What a pin keeps outside the value copy: a stage-object pin its object, an asset pin the
    // kind of asset it stands for.
    VVariable* variable = Variable();
    VNodeInputOutput* pin = DataPin();
    if (!variable || !pin) return;
    if (auto* stage = dynamic_cast<VFullElementVariable*>(variable))
    {
        if (auto* out = dynamic_cast<VFullElementOutput*>(pin)) out->AdoptValue(stage->GetInput());
        else if (auto* in = dynamic_cast<VFullElementInput*>(pin)) in->reference.SetSilently(stage->Pin()->reference.current);
    }
    else if (auto* asset = dynamic_cast<VAssetVariable*>(variable))
    {
        if (auto* out = dynamic_cast<VAssetOutput*>(pin)) out->kind = asset->AssetKind();
        else if (auto* in = dynamic_cast<VAssetInput*>(pin)) in->kind = asset->AssetKind();
    }
}

void VReferenceNode::Update(VLayerNode* loopSource)
{
    VVariable* variable = Variable();
    if (!variable) return;
    if (variable->dataType == PinDataType_Event)
    {
        auto* event = dynamic_cast<VXEventVariable*>(variable);
        if (!event) return;
        if (!IsGetter)
        {
            event->Trigger();
            return;
        }
        const int32_t counter = event->Counter();
        if (counter != LastEventCount)
            if (auto* life = outputs.empty() ? nullptr : dynamic_cast<VLifeOutput*>(outputs.front())) life->Fire(loopSource);
        LastEventCount = counter;
        return;
    }
    if (IsGetter)
        CopyVariableToOutput(outputs.empty() ? nullptr : outputs.front(), variable);
    else
        CopyInputToVariable(inputs.empty() ? nullptr : inputs.front(), variable);
}

void VReferenceNode::RefreshStatus()
{
    if (PendingReference.pending)
    {
        ResolveReference();
        PendingReference.pending = false;
    }
    VVariable* variable = Variable();
    if (!variable) return;
    if (variable->dataType == PinDataType_Event)
    {
        if (IsGetter)
        {
            // Triggers while the layer is not active are not fired when it becomes active.
            LayerState* layer = window ? window->OwnerLayer() : nullptr;
            if (layer && !layer->IsActive()) LastEventCount = EventCounterOf(variable);
        }
        else if (auto* in = inputs.empty() ? nullptr : dynamic_cast<VXEventInput*>(inputs.front()))
        {
            if (in->counter != LastEventCount)
                if (auto* event = dynamic_cast<VXEventVariable*>(variable))
                    if (auto* pin = dynamic_cast<VXEventInput*>(event->GetInput())) pin->counter = in->counter;
            LastEventCount = in->counter;
        }
    }
    if (VNodeInputOutput* pin = DataPin(); pin && pin->name != variable->NameText()) pin->name = variable->NameText();
    // Only a texture variable has something to preview.
    if (variable->dataType == PinDataType_Texture)
        nodeFlags |= static_cast<uint32_t>(NodeFlag_PreviewIcon);
    else
        nodeFlags &= ~static_cast<uint32_t>(NodeFlag_PreviewIcon);
    if (IsGetter && variable->dataType != PinDataType_Event)
        CopyVariableToOutput(outputs.empty() ? nullptr : outputs.front(), variable);
}

bool VReferenceNode::OnObjectRemoved(RemovalPayload payload)
{
    VVariable* removed = nullptr;
    if (auto* v = std::any_cast<VVariable*>(&payload)) removed = *v;
    else if (auto* o = std::any_cast<VXObject*>(&payload)) removed = dynamic_cast<VVariable*>(*o);
    if (!removed) return false;
    // Whatever the node names now, a link left to the going variable's pin goes with it.
    if (auto* out = outputs.empty() ? nullptr : dynamic_cast<VIntegerOutput*>(outputs.front()))
        if (out->linkedInput && out->linkedInput == removed->GetInput()) out->linkedInput = nullptr;
    if (!Variable()) return false;
    bool result = false;
    if (removed == Variable())
    {
        // An Integer getter reads through the variable's own pin, which goes with it.
        if (IsGetter && !outputs.empty()) CopyVariableToOutput(outputs.front(), nullptr);
        ReferencedVariable.Set(nullptr);
        OnPropertyChanged(static_cast<int>(kReferencedVariablePropertyId));
        result = true;
    }
    RefreshStatus();
    return result;
}

NodeTextureRef VReferenceNode::GetPreviewTexture()
{
    if (!outputs.empty())
    {
        auto* out = dynamic_cast<VTextureOutput*>(outputs.front());
        return out ? out->texture : nullptr;
    }
    if (inputs.empty()) return nullptr;
    auto* in = dynamic_cast<VTextureInput*>(inputs.front());
    if (!in || in->connections.empty()) return nullptr;
    return in->ReadTexture();
}

void VReferenceNode::DrawNodeUi()
{
    if (!preview) return;
    NodeTextureRef texture = GetPreviewTexture();
    if (!texture || texture->GetId() == 0) return;
    const float step = 8.0f * ImGui::GetFontSize() / 12.0f;
    ImGui::Dummy(ImVec2(0.0f, step > 0.0f ? step : ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().FramePadding.y));
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
    float width = contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
}

void VReferenceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId != static_cast<int>(kReferencedVariablePropertyId)) return;
    VNodeInputOutput* pin = !inputs.empty() ? static_cast<VNodeInputOutput*>(inputs.front())
                                            : (!outputs.empty() ? static_cast<VNodeInputOutput*>(outputs.front()) : nullptr);
    if (pin) pin->name = Variable() ? std::string(Variable()->NameText()) : PinLabel;
    // An Integer getter reads through the variable's own pin: the link follows the reference
    // whichever way it changed (a drop, undo, a peer), so it never outlives its variable.
    if (IsGetter && !outputs.empty() && (!Variable() || Variable()->dataType != PinDataType_Event))
        CopyVariableToOutput(outputs.front(), Variable());
    FollowVariableKind();
}

void VReferenceNode::FollowVariableKind()
{
    VVariable* variable = Variable();
    if (!variable || !IsGetter) return;
    IsEvent = variable->dataType == PinDataType_Event;
    // Pointed at a variable anew, the node fires for its triggers from now on.
    if (IsEvent) LastEventCount = EventCounterOf(variable);
    auto* own = dynamic_cast<VLayerWindow*>(window);
    // A node still waiting to be added is listed by the window when it is added.
    if (!own || std::find(own->nodes.begin(), own->nodes.end(), this) == own->nodes.end()) return;
    const bool listed =
        std::find(own->selfRunningNodes.begin(), own->selfRunningNodes.end(), this) != own->selfRunningNodes.end();
    if (IsEvent && !listed)
        own->selfRunningNodes.push_back(this);
    else if (!IsEvent && listed)
        own->selfRunningNodes.erase(std::remove(own->selfRunningNodes.begin(), own->selfRunningNodes.end(), this),
                                    own->selfRunningNodes.end());
}

void VReferenceNode::OpenEditor()
{
    VVariable* variable = Variable();
    if (!variable) return;
    const bool keep = ImGui::GetCurrentContext() && ImGui::GetIO().KeyCtrl;
    if (!keep)
    {
        if (auto* own = dynamic_cast<VLayerWindow*>(window); own && own->variables)
            own->variables->ClearSelectionExcept(nullptr);
        if (VVariableList* global = GetGlobalVariableList()) global->ClearSelectionExcept(nullptr);
    }
    variable->Selected = true;
}

bool VReferenceNode::Repoint(VVariable* variable)
{
    if (!variable || !InScope(variable)) return false;
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    VNodeInputOutput* pin = DataPin();
    const int32_t currentType = Variable() ? Variable()->dataType : (pin ? pin->DataTypeId() : -1);
    if (currentType != variable->dataType)
    {
        DropWiresOf(window, pin);
        RemovePins();
        ReferencedVariable.Set(variable);
        IsEvent = false;
        BuildPins(true);
    }
    else
        ReferencedVariable.Set(variable);
    SyncObjectPinValue();
    FollowVariableKind();
    if (own) undo->EndTransaction(true);
    return true;
}

void VReferenceNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    if (IsGetter)
    {
        writer.Key("Output");
        writer.Bool(true);
    }
    if (IsEvent)
    {
        writer.Key("Event");
        writer.Bool(true);
    }
    if (VVariable* variable = Variable())
    {
        writer.Key("Parent");
        writer.Uint(variable->VXId());
    }
    writer.EndObject();
}

void VReferenceNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    bool flag = false;
    IsGetter = ReadJsonBool("Output", value, flag) && flag;
    if (ReadJsonBool("Event", value, flag)) IsEvent = flag;
    PendingReference = PendingRef{};
    if (const JsonValue* parent = FindJsonMember("Parent", value))
    {
        const ObjectRef ref = ReadObjectRefValue(*parent);
        if (ref.valid)
        {
            PendingReference.pending = true;
            PendingReference.byId = ref.byId;
            if (ref.byId) PendingReference.id = static_cast<uint32_t>(ref.id);
            if (ref.key) PendingReference.key.assign(ref.key, 16);
        }
    }
    // Pasted nodes resolve at once, through the id remapping; a loaded project waits for the
    // first status refresh, when every object exists.
    if (HasObjectIdRemap() && PendingReference.pending && ResolveReference()) PendingReference.pending = false;
    if (!inputs.empty() && inputs.front()) PinLabel = inputs.front()->name;
    if (!outputs.empty() && outputs.front()) PinLabel = outputs.front()->name;
}

VLayerNode* MakeReferenceNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VReferenceNode>(requestedId, position);
}

VLayerNode* MakeReferenceNodeForVariable(uint32_t requestedId, const glm::vec2& position, VXObject* item, bool getter)
{
    auto* variable = dynamic_cast<VVariable*>(item);
    if (!variable) return nullptr;
    return CreateObject<VReferenceNode>(requestedId, position, variable, getter);
}

bool IsSelfRunningReferenceNode(VLayerNode* node)
{
    auto* reference = dynamic_cast<VReferenceNode*>(node);
    return reference && reference->IsGetter && reference->IsEvent;
}
