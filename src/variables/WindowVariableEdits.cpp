// The variable side of the node window's edits: the variables made for a dropped item, the
// variable group of a node, the variables a clipboard carries, and the lookups the window's
// tables and reference nodes ask for. Installed into the window's hooks with the rest of the
// window's variable parts.
#include "variables/WindowVariableEdits.h"
#include "variables/WindowVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VIntegerVariable.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace
{
constexpr int32_t kNotchBlockNodeType = 61;
constexpr uint32_t kNotchUiVersionProperty = 220;
bool RecordingInTransaction()
{
    return GetUndoController() && UndoSuppressDepth() == 0 && GetUndoController()->InTransaction();
}

// Whether a wire will still feed the input after the window's next purge: a wire from a node
// marked for removal (the getter of a variable released in this step) goes then, so the input
// counts as free and takes the new getter.
bool KeepsAWire(const VNodeInput& input)
{
    return std::any_of(input.connections.begin(), input.connections.end(), [](const VNodeOutput* out) {
        return out && !(out->ownerNode && out->ownerNode->markedForRemoval);
    });
}

uint32_t NewEditGroupId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }

void AppendGroup(VVariableList& list, VVariableSubList* group)
{
    if (RecordingInTransaction())
    {
        GetUndoController()->RecordObjectCreated(*group);
        list.Groups.PushBack(group);
    }
    else
    {
        list.Groups.items.push_back(group);
    }
}

void AppendVariable(VVariableSubList& group, VVariable* v)
{
    if (RecordingInTransaction())
    {
        GetUndoController()->RecordObjectCreated(*v);
        group.Vars.PushBack(v);
    }
    else
    {
        group.Vars.items.push_back(v);
    }
}

// The group that dropped items go into: the first one after a layer's two built-in groups,
// the first one of any other list; "Custom" groups are made until it exists.
VVariableSubList* ItemGroup(VLayerWindow& window)
{
    // A program made in this run has no list until it is read again: it gets its own here, as
    // a paste gives it one, so a drop on its canvas makes its variables like in any program.
    VVariableList* list = EnsureWindowVariableList(window);
    if (!list) return nullptr;
    // The first group of the user's own after a layer's built-ins. A group a node made holds
    // that node's inputs and is rebuilt from them, which would take a dropped item's variable
    // with it: when the user's group was deleted and a node's group took its place, the drop
    // gets a new "Custom" group.
    const auto& groups = list->GroupList();
    for (size_t i = list->OwnerLayer() ? 2 : 0; i < groups.size(); ++i)
        if (groups[i] && groups[i]->Editable && groups[i]->OwnerNodeId.Value() == 0) return groups[i];
    while (list->GroupList().size() < (list->OwnerLayer() ? 2u : 0u))
        AppendGroup(*list, CreateObject<VVariableSubList>(NewEditGroupId(), std::string("Custom"), list));
    auto* custom = CreateObject<VVariableSubList>(NewEditGroupId(), std::string("Custom"), list);
    AppendGroup(*list, custom);
    return custom;
}

// The variable's own value (its embedded input's reference) becomes the object, without an
// undo record of its own: the variable's creation record carries it.
void SetObjectValue(VVariable* v, VXObject* object)
{
    // An asset variable stands for the dropped asset's kind, and its readers notice the asset.
    if (auto* asset = dynamic_cast<VAssetVariable*>(v))
    {
        const auto& kind = GetDroppedItemQueries().assetKind;
        if (const int32_t k = kind ? kind(dynamic_cast<VDragDropItem*>(object)) : 0; k != 0) asset->SetAssetKind(k);
        asset->SetAsset(object, true);
        return;
    }
    VNodeInput* pin = v ? v->GetInput() : nullptr;
    VXCallbackPropertyBase* value = pin ? pin->GetValueProperty() : nullptr;
    if (!value || !object) return;
    rapidjson::Document change;
    change.SetObject();
    change.AddMember("Current", rapidjson::Value(object->VXId()), change.GetAllocator());
    value->DeserializeChange(change, false);
}

VVariable* MakeItemVariable(VVariableSubList& group, int32_t dataType, const char* name, VXObject* object)
{
    VVariable* v = group.CreateVariable(dataType);
    if (!v)
    {
        LogMessage("Variables", LogLevel_Warning, "A \"%s\" variable cannot be made yet; the dropped item gets none",
                   name);
        return nullptr;
    }
    v->Name.SetText(name);
    SetObjectValue(v, object);
    // An asset's variable stands for the asset's kind and is named after it ("Video").
    if (auto* asset = dynamic_cast<VAssetVariable*>(v); asset && asset->AssetKind() != 0)
        v->Name.SetText(asset->GetTypeName());
    AppendVariable(group, v);
    return v;
}

bool ActorTakesMapping(int32_t actorType)
{
    return actorType == 0 || actorType == 1 || actorType == 3 || actorType == 4 || actorType == 6 || actorType == 12;
}

VVariableSubList* GroupOfNode(VVariableList* list, uint32_t nodeId)
{
    if (!list) return nullptr;
    for (VVariableSubList* g : list->GroupList())
        if (g->OwnerNodeId.Value() == nodeId) return g;
    return nullptr;
}

// The group bound to a node of the window: in the window's own list, or else in the global list,
// where the group may have been moved; it is rebuilt and released where it is, so that the
// node never has two groups.
VVariableSubList* GroupOfWindowNode(VLayerWindow& window, uint32_t nodeId)
{
    if (VVariableSubList* group = GroupOfNode(window.variables, nodeId)) return group;
    return GroupOfNode(GetGlobalVariableList(), nodeId);
}

// The variable of a group made for the input: the one that remembers this very pin first, since
// two inputs of a node may share a name ("Float to Vec2"); else by name when the input has no
// attribute, or by the pin text the variable remembers (an attribute or the pin's id). A variable
// an earlier input of the same node took is not handed to a second one, which would bind both
// inputs to one value and overwrite the first's.
VVariable* MatchVariable(VVariableSubList& group, VNodeInput& input, const std::vector<VVariable*>& taken)
{
    auto free = [&taken](const VVariable* v) { return std::find(taken.begin(), taken.end(), v) == taken.end(); };
    for (VVariable* v : group.Variables())
        if (!v->legacyAttribute && v->IOAttribute == input.UidText() && free(v)) return v;
    for (VVariable* v : group.Variables())
    {
        if (!free(v)) continue;
        if (input.attribute.empty())
        {
            if (input.name == v->Name.Text()) return v;
        }
        else if (v->legacyAttribute ? v->IOAttribute == input.attribute : v->IOAttribute == input.UidText())
            return v;
    }
    return nullptr;
}
} // namespace

std::vector<ItemVariable> CreateVariablesForItem(VLayerWindow& window, VDragDropItem* item)
{
    std::vector<ItemVariable> made;
    auto* object = dynamic_cast<VXObject*>(item);
    if (!item || !object) return made;
    std::vector<std::pair<int32_t, const char*>> kinds;
    switch (item->DragKind)
    {
    case 1: kinds = {{VariableType_Asset, "Asset"}}; break;
    case 2: kinds = {{VariableType_Mapping, "Mapping"}}; break;
    case 3:
    {
        const auto& actorType = GetDroppedItemQueries().actorType;
        if (ActorTakesMapping(actorType ? actorType(item) : -1)) kinds.push_back({VariableType_Mapping, "Mapping"});
        kinds.push_back({VariableType_ViewportObject, "Viewport object"});
        break;
    }
    case 10: kinds = {{VariableType_Device, "Device"}}; break;
    default: return made;
    }
    VVariableSubList* group = ItemGroup(window);
    if (!group) return made;
    for (const auto& [type, name] : kinds)
        if (VVariable* v = MakeItemVariable(*group, type, name, object)) made.push_back({v, type});
    return made;
}

VXObject* CreateObjectReferenceVariable(VLayerWindow& window, VDragDropItem* item, int32_t dataType)
{
    auto* object = dynamic_cast<VXObject*>(item);
    if (!object || !window.OwnerObject()) return nullptr;
    VVariableSubList* group = ItemGroup(window);
    if (!group) return nullptr;
    return MakeItemVariable(*group, dataType, dataType == VariableType_Mapping ? "Mapping" : "Viewport object", object);
}

std::vector<VXObject*> VariablesOfPayload(const RemovalPayload& payload)
{
    std::vector<VXObject*> out;
    if (const auto* v = std::any_cast<VVariable*>(&payload))
    {
        if (*v) out.push_back(*v);
    }
    else if (const auto* g = std::any_cast<VVariableSubList*>(&payload))
    {
        // The list that holds the group may have deleted it already in this same broadcast
        // (it hears of it before the layers after it); its variables went with it.
        if (*g && IsObjectListed(*g))
            for (VVariable* v : (*g)->Variables()) out.push_back(v);
    }
    return out;
}

bool CreateNodeVariableGroup(VLayerWindow& window, VLayerNode* node, bool dynamic)
{
    VVariableList* list = window.variables;
    if (!list || !node) return false;
    window.ClearSelection();
    VVariableSubList* group = GroupOfWindowNode(window, node->VXId());
    if (!group)
    {
        group = CreateObject<VVariableSubList>(NewEditGroupId(), node->GetTypeName(), list);
        if (dynamic) group->OwnerNodeId.SetSilently(node->VXId());
        AppendGroup(*list, group);
    }

    // Per input (a group-name input takes no slot): the index of its variable in the group when
    // it gets a reference node, -1 when it is wired already or has no variable.
    std::vector<int> slots;
    std::vector<VVariable*> created;
    std::vector<VVariable*> matched;
    const size_t existing = group->Variables().size();
    for (VNodeInput* input : node->inputs)
    {
        if (!input || input->DataTypeId() == PinDataType_GroupName) continue;
        VVariable* v = MatchVariable(*group, *input, matched);
        int index = -1;
        if (v)
        {
            matched.push_back(v);
            // The Notch block node's Layer input offers the block's layers: a stored index past
            // them would select nothing, so it starts again at the first layer.
            if (node->TypeId() == kNotchBlockNodeType && input->DataTypeId() == VariableType_Integer && input->name == "Layer")
                if (auto* iv = dynamic_cast<VIntegerVariable*>(v))
                {
                    auto* layerInput = dynamic_cast<VIntegerInput*>(input);
                    const int32_t value = iv->Pin()->GetValue();
                    if (layerInput && (value < 0 || static_cast<size_t>(value) >= layerInput->labels.Size())) iv->SetValue(0, true);
                }
            v->SetFromInput(input, false);
            if (!input->attribute.empty() && !v->legacyAttribute) v->IOAttribute = input->UidText();
            const auto& vars = group->Variables();
            index = static_cast<int>(std::find(vars.begin(), vars.end(), v) - vars.begin());
        }
        else if ((v = group->CreateVariable(input->DataTypeId())))
        {
            v->Name.SetText(input->name);
            v->SetFromInput(input, true);
            if (v->dataType == VariableType_Integer) v->Normalize.SetSilently(false);
            v->IOAttribute = input->UidText();
            v->legacyAttribute = false;
            index = static_cast<int>(existing + created.size());
            created.push_back(v);
        }
        slots.push_back(KeepsAWire(*input) ? -1 : index);
    }
    for (VVariable* v : created) AppendVariable(*group, v);

    const float u = UiScale > 0.0f ? UiScale : 1.0f;
    glm::vec2 at(node->Position.current.x - 256.0f * u, node->Position.current.y);
    size_t slot = 0;
    for (VNodeInput* input : node->inputs)
    {
        if (!input || input->DataTypeId() == PinDataType_GroupName) continue;
        const int index = slots[slot++];
        if (index >= 0 && static_cast<size_t>(index) < group->Variables().size())
            if (VLayerNode* reference = CreateReferenceNode(at, &window, group->Variables()[static_cast<size_t>(index)], true))
            {
                window.QueueNode(reference);
                VNodeOutput* out = reference->outputs.empty() ? nullptr : reference->outputs.front();
                if (out) window.AddPendingConnection(NewConnection(out, input));
            }
        at.y += 96.0f * u;
    }
    return true;
}

bool AnnounceNodeGroupRemoved(VLayerWindow& window, VLayerNode* node)
{
    VVariableSubList* group = node && window.variables ? GroupOfWindowNode(window, node->VXId()) : nullptr;
    if (!group || !group->List()) return false;
    // The "Play Notch block" node keeps the variables of its fixed inputs, as many as its pin
    // layout version has (UI.ver 2: six, 1: five, older: one).
    size_t keep = 0;
    if (node->TypeId() == kNotchBlockNodeType)
    {
        auto* version = dynamic_cast<VXProperty<int32_t>*>(node->FindProperty(kNotchUiVersionProperty));
        const int32_t v = version ? version->Value() : 0;
        keep = v == 2 ? 6 : v == 1 ? 5 : 1;
    }
    const std::vector<VVariable*> vars = group->Variables();
    for (size_t i = keep; i < vars.size(); ++i) group->List()->AnnounceRemoval(vars[i]);
    return true;
}

bool IsLocalVariable(VXObject* object)
{
    auto* v = dynamic_cast<VVariable*>(object);
    VVariableList* list = v ? v->List() : nullptr;
    return list && !list->IsGlobal();
}

void PasteVariables(VLayerWindow& window, const JsonValue& copied)
{
    if (!copied.IsArray() || copied.Empty()) return;
    // A program that has no list yet gets one here, so that the pasted reference nodes use
    // copies of their variables like in any other program, rather than naming the variables of
    // the program they were copied from, which they may not reference.
    VVariableList* list = EnsureWindowVariableList(window);
    if (!list) return;
    VVariableSubList* target = nullptr;
    for (VVariableSubList* g : list->GroupList())
        if (g->Editable) target = g;
    if (target)
    {
        target->Vars.BeginBatch();
        for (const JsonValue& element : copied.GetArray())
        {
            if (!element.IsObject()) continue;
            VVariable* v = CreateVariableFromJson(element, target);
            if (!v) continue;
            if (RecordingInTransaction()) GetUndoController()->RecordObjectCreated(*v);
            target->Vars.PushBack(v);
        }
        target->Vars.FlushChanges(RecordingInTransaction() ? PropFlag_Edit : PropFlag_FromRecord);
        return;
    }
    LogMessage("Variables", LogLevel_Info, "Creating new variables sublist");
    auto* group = CreateObject<VVariableSubList>(NewEditGroupId(), std::string("Variables copy"), list);
    for (const JsonValue& element : copied.GetArray())
        if (element.IsObject())
            if (VVariable* v = CreateVariableFromJson(element, group)) group->Vars.items.push_back(v);
    AppendGroup(*list, group);
}

void InstallWindowVariableEdits(LayerWindowVariableHooks& hooks)
{
    hooks.createVariablesForItem = CreateVariablesForItem;
    hooks.createObjectReferenceVariable = CreateObjectReferenceVariable;
    hooks.variablesOfPayload = VariablesOfPayload;
    hooks.removeItem = [](VLayerWindow& window, const RemovalPayload& payload) {
        if (window.variables) window.variables->RemoveItem(payload);
    };
    hooks.createNodeVariableGroup = CreateNodeVariableGroup;
    hooks.announceNodeGroupRemoved = AnnounceNodeGroupRemoved;
    hooks.isLocalVariable = IsLocalVariable;
    hooks.pasteVariables = PasteVariables;
    hooks.groupLists = [](VLayerWindow& window, bool global) {
        VVariableList* list = global ? GetGlobalVariableList() : window.variables;
        return list ? list->GroupList() : std::vector<VVariableSubList*>{};
    };
    hooks.addVariableToGroup = [](VVariableSubList* group, int32_t dataType) -> VXObject* {
        if (!group || !group->list) return nullptr;
        // A layer whose curves do not pan with it gets the new curves in its own seconds there.
        return group->list->AddVariableOfType(group, dataType);
    };
    hooks.variablesOfGroupItem = [](VDragDropItem* item) {
        std::vector<VXObject*> out;
        if (auto* group = dynamic_cast<VVariableSubList*>(item))
            for (VVariable* v : group->Variables()) out.push_back(v);
        return out;
    };
    hooks.groupLabel = [](VVariableSubList* group) { return std::string(group ? group->Label.Text() : ""); };
    hooks.createSubList = [](VLayerWindow& window, const std::string& name, bool global) -> VVariableSubList* {
        VVariableList* list = global ? GetGlobalVariableList() : window.variables;
        return list ? list->CreateSubList(name) : nullptr;
    };
    hooks.drawGlobalVariables = [](VLayerWindow& window) { DrawGlobalVariableGroupMenu(&window, false); };
    hooks.drawVariableList = [](VLayerWindow* window, bool global, bool hidePrivate) {
        VVariableList* list = global ? GetGlobalVariableList() : window ? window->variables : nullptr;
        if (list) list->DrawWindow(window, hidePrivate);
    };
}
