#include "graph/pins/ObjectReferencePins.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <cstdio>

namespace
{
constexpr float kReferenceWidgetWidth = 120.0f;
constexpr int32_t kVXObjectColourSlot = 66;

bool IsObjectReferenceType(int32_t type)
{
    return type == PinDataType_ViewportObject || type == PinDataType_Canvas || type == PinDataType_VXObject ||
           type == PinDataType_Mapping;
}

// Undo records and live edits name a property by (owner, id): a second property of the same id
// on one owner would be addressed as the first. The first VX Object input of an owner keeps the
// fixed id; a later one (or one whose owner already uses the id) takes its own slot id.
uint32_t FreePropertyId(VXObject* owner, uint32_t fixedId, uint32_t ownSlotId)
{
    return owner && owner->FindProperty(fixedId) ? ownSlotId : fixedId;
}

std::string Header(const char* format, const std::string& a, const std::string& b = {})
{
    char text[256];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

// Whether the removal of `removed` takes the VX Object reference `referenced` with it: the
// object itself, whatever its kind (a stored id or a canvas or stage-object wire can put any
// object here), or for a timeline also its sections, layers and markers.
bool RemovalDropsReference(VXObject* referenced, VXObject* removed)
{
    if (!referenced || !removed) return false;
    const int32_t kind = referenced->VXType;
    switch (removed->VXType)
    {
    case VXType_Timeline:
        if (kind == VXType_Timeline) return referenced == removed;
        if (kind == VXType_Section || kind == VXType_Layer || kind == VXType_Marker)
            return GetObjectPinLinks().timelineOf && GetObjectPinLinks().timelineOf(referenced) == removed;
        return false;
    case VXType_Section:
    case VXType_Layer:
    case VXType_Marker: return referenced == removed;
    default: return referenced == removed;
    }
}

std::string NameOf(VXObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "";
}
}  // namespace

bool ObjectRemovalDropsReference(VXObject* referenced, VXObject* removed)
{
    return RemovalDropsReference(referenced, removed);
}

ObjectPinLinks& GetObjectPinLinks()
{
    static ObjectPinLinks links;
    return links;
}

VXObject* ObjectAnnouncedByRemoval(const RemovalPayload& payload)
{
    if (const auto* object = std::any_cast<VXObject*>(&payload)) return *object;
    const ObjectPinLinks& links = GetObjectPinLinks();
    return links.removedObject ? links.removedObject(payload) : nullptr;
}

// ---- bases --------------------------------------------------------------------------------

VObjectReferenceInputBase::VObjectReferenceInputBase(int32_t dataTypeId, int32_t colourSlot, const std::string& pinName,
                                                     VLayerNode* owner)
    : VNodeInput(dataTypeId, pinName, owner), mPropertyOwner(owner)
{
    displayType = colourSlot;
    widgetWidth = kReferenceWidgetWidth;
}

VObjectReferenceInputBase::VObjectReferenceInputBase(int32_t dataTypeId, int32_t colourSlot, PinOwnerVariable* owner)
    : VNodeInput(dataTypeId, "Value", owner), mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = colourSlot;
    widgetWidth = kReferenceWidgetWidth;
}

std::string VObjectReferenceInputBase::PreviewText() const
{
    VXObject* object = ReferencedObject();
    return object ? NameOf(object) : "None";
}

void VObjectReferenceInputBase::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    float width = GetWidgetWidth() * UiScale;
    if (drawList)
    {
        width *= CurrentNodeCanvas().Scale();
        ImGui::SetCursorScreenPos(position);
    }
    ImGui::PushID(UidText().c_str());
    ImGui::PushItemWidth(width);
    PushUiSpacing(8.0f);
    const std::string preview = PreviewText();
    const bool open = ImGui::BeginCombo(ComboId(), preview.c_str());
    // Pressing the box rebuilds the list; the popup shows it from the next frame on.
    const bool pressed = ImGui::IsItemActivated();
    if (open)
    {
        // An object can go while the list is open (a peer's deletion, a repository sync): its
        // row goes before it is drawn, so a pick only ever hands over a live object.
        pickList.KeepItems(&IsLiveRow);
        const void* picked = nullptr;
        if (pickList.Draw(&picked))
        {
            PickValue(picked);
            if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
        }
        ImGui::EndCombo();
    }
    if (pressed) RebuildPickList();
    PopUiSpacing();
    ImGui::PopItemWidth();
    ImGui::PopID();
}

void VObjectReferenceInputBase::WriteParent(JsonWriter& w) const
{
    VXObject* object = ReferencedObject();
    if (!object) return;
    if (gLayerTemplateWriteDepth > 0 && ownerVariable) return;
    w.Key("Parent");
    w.Uint(object->VXId());
}

void VObjectReferenceInputBase::ReportUnresolvedParent(const JsonValue& parent) const
{
    ReportUnresolvedStoredReference(*this, parent);
}

void ReportUnresolvedStoredReference(const VNodeInputOutput& pin, const JsonValue& parent)
{
    const ObjectRef ref = ReadObjectRefValue(parent);
    std::string named = ref.valid && ref.byId ? "object " + std::to_string(ref.id)
                        : ref.valid           ? "key \"" + std::string(ref.key, kObjectKeyLength) + "\""
                                              : "an unreadable reference";
    const std::string node = pin.ownerNode ? pin.ownerNode->GetTypeName() : std::string("Variable");
    LogMessage("Nodes", LogLevel_Warning, "%s \"%s\": the stored reference names %s, which is not there; the pin is left empty.",
               node.c_str(), pin.name.c_str(), named.c_str());
}

void VObjectReferenceInputBase::FinishPickList()
{
    pickList.currentValue = ReferencedObject();
    pickList.focusRequest = true;
    pickList.SetFilter();
}

SearchableListItem VObjectReferenceInputBase::ItemOf(VXObject* object)
{
    return {object, NameOf(object), true, object ? object->VXId() : 0u};
}

bool VObjectReferenceInputBase::IsLiveRow(const SearchableListItem& row)
{
    if (!row.value) return true;  // "None"
    // The address is only looked up, never followed, until the object list vouches for it; the
    // id tells a new object at a freed object's address from the one that was listed.
    const auto* object = static_cast<const VXObject*>(row.value);
    return IsObjectListed(object) && object->VXId() == row.objectId;
}

namespace
{
// Objects the user can drag (assets, stage objects, devices) are drag items as well.
void AppendDraggable(VXObject* object, std::vector<VDragDropItem*>& items)
{
    if (auto* item = dynamic_cast<VDragDropItem*>(object)) items.push_back(item);
}
}

void VObjectReferenceInputBase::AppendHeldItems(std::vector<VDragDropItem*>& items) const
{
    AppendDraggable(ReferencedObject(), items);
    VNodeInput::AppendHeldItems(items);
}

void VObjectReferenceOutputBase::AppendHeldItems(std::vector<VDragDropItem*>& items) const
{
    AppendDraggable(HeldObject(), items);
    VNodeOutput::AppendHeldItems(items);
}

std::string VObjectReferenceOutputBase::WatchText() const
{
    VXObject* object = HeldObject();
    return object ? NameOf(object) : "None";
}

VXObject* GetInputObject(const VNodeInput* input)
{
    // An asset input delivers an asset output's object, else its own reference.
    if (const auto* asset = dynamic_cast<const VAssetInput*>(input)) return asset->GetObject();
    if (!input || !IsObjectReferenceType(input->DataTypeId())) return nullptr;
    if (input->connections.empty())
    {
        const auto* own = dynamic_cast<const VObjectReferenceInputBase*>(input);
        return own ? own->ReferencedObject() : nullptr;
    }
    const VNodeOutput* source = input->connections.front();
    if (!source || !IsObjectReferenceType(source->DataTypeId())) return nullptr;
    const auto* held = dynamic_cast<const VObjectReferenceOutputBase*>(source);
    return held ? held->HeldObject() : nullptr;
}

// ---- VX Object pins -----------------------------------------------------------------------

bool IsAnnouncedOnRemoval(const VXObject* object)
{
    if (!object) return false;
    switch (object->VXType)
    {
    case VXType_TimelineGroup:
    case VXType_Timeline:
    case VXType_Section:
    case VXType_Layer:
    case VXType_Marker:
    case VXType_VideoOutput:
    case VXType_ViewportActor:
    case VXType_Device:
    case VXType_Asset: return true;
    default: return false;
    }
}

namespace
{
// A reference to an object that can go unannounced would be left holding the freed object.
VXObject* ReferenceableObject(uint32_t id)
{
    VXObject* object = FindObjectById(id);
    return IsAnnouncedOnRemoval(object) ? object : nullptr;
}
}  // namespace

VXObject* VXObjectPinReference::Resolve(uint32_t id) const { return ReferenceableObject(id); }

VXObjectInput::VXObjectInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VObjectReferenceInputBase(PinDataType_VXObject, kVXObjectColourSlot, pinName, owner),
      reference(owner, NodePinPropertyId(PinSlot_Value, index), nullptr, RecordPropertyChange),
      kindFilter(owner, FreePropertyId(owner, kVXObjectFilterPropertyId, NodePinPropertyId(PinSlot_Mode, index)),
                 kAnyObjectKind, RecordPropertyChange),
      local(owner, FreePropertyId(owner, kVXObjectLocalPropertyId, NodePinPropertyId(PinSlot_Extra, index)), false,
            RecordPropertyChange)
{
    AttachPinProperties(mPropertyOwner, {&reference, &kindFilter, &local});
}

VXObjectInput::VXObjectInput(PinOwnerVariable* owner)
    : VObjectReferenceInputBase(PinDataType_VXObject, kVXObjectColourSlot, owner),
      reference(PropertyOwnerOf(owner), VariablePinPropertyId(PinSlot_Value), nullptr, RecordPropertyChange),
      kindFilter(PropertyOwnerOf(owner),
                 FreePropertyId(PropertyOwnerOf(owner), kVXObjectFilterPropertyId, VariablePinPropertyId(PinSlot_Mode)),
                 kAnyObjectKind, RecordPropertyChange),
      local(PropertyOwnerOf(owner),
            FreePropertyId(PropertyOwnerOf(owner), kVXObjectLocalPropertyId, VariablePinPropertyId(PinSlot_Extra)),
            false, RecordPropertyChange)
{
    AttachPinProperties(mPropertyOwner, {&reference, &kindFilter, &local});
}

VXObjectInput::~VXObjectInput() { DetachPinProperties(mPropertyOwner, {&reference, &kindFilter, &local}); }

void VXObjectInput::PickValue(const void* value)
{
    reference.Set(static_cast<VXObject*>(const_cast<void*>(value)), PropFlag_Edit);
}

void VXObjectInput::ResolveReferences()
{
    if (pendingId == -1) return;
    if (pendingValid) reference.SetSilently(ReferenceableObject(static_cast<uint32_t>(pendingId)));
    pendingId = -1;
}

bool VXObjectInput::BindPendingWhenThere()
{
    if (pendingId == -1) return false;
    if (!pendingValid)
    {
        pendingId = -1;
        return false;
    }
    VXObject* found = ReferenceableObject(static_cast<uint32_t>(pendingId));
    if (!found) return false;
    reference.SetSilently(found);
    pendingId = -1;
    return true;
}

bool VXObjectInput::OnObjectRemoved(RemovalPayload payload)
{
    VXObject* referenced = reference.current;
    if (!referenced) return false;
    if (!RemovalDropsReference(referenced, ObjectAnnouncedByRemoval(payload))) return false;
    reference.Set(nullptr, PropFlag_Edit);
    return true;
}

void VXObjectInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    WriteParent(w);
    w.Key("Filter");
    w.Int(kindFilter.current);
    w.Key("Local");
    w.Bool(local.current);
    w.EndObject();
}

void VXObjectInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    if (const JsonValue* parent = FindJsonMember("Parent", data))
    {
        const ObjectRef ref = ReadObjectRefValue(*parent);
        // A key names no object here: only numbers bind.
        pendingValid = ref.valid;
        pendingId = ref.valid && ref.byId ? static_cast<int32_t>(static_cast<uint32_t>(ref.id)) : -1;
        if (pendingValid && pendingId != -1)
            if (VXObject* found = ReferenceableObject(static_cast<uint32_t>(pendingId)))
            {
                reference.SetSilently(found);
                pendingId = -1;
            }
    }
    else
    {
        pendingId = -1;
        pendingValid = false;
    }
    // Stored settings become the current, committed and previous value at once.
    int filter = 0;
    if (ReadJsonInt("Filter", data, filter))
    {
        // Files of an older form stored 4 for sections.
        if (filter == 4) filter = VXType_Section;
        kindFilter.current = kindFilter.previous = kindFilter.committed = filter;
    }
    if (const JsonValue* l = FindJsonMember("Local", data))
        local.current = local.previous = local.committed = l->IsBool() && l->GetBool();
}

VXObject* VXObjectInput::LocalTimeline() const
{
    if (!local.current || !ownerNode) return nullptr;
    LayerState* layer = ownerNode->OwningLayer();
    return layer ? layer->TimelineObject() : nullptr;
}

void VXObjectInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    const ObjectPinLinks& links = GetObjectPinLinks();
    const std::vector<ObjectPinTimelineGroup> groups =
        links.timelineGroups ? links.timelineGroups() : std::vector<ObjectPinTimelineGroup>{};
    const int32_t filter = kindFilter.current;
    auto wants = [filter](int32_t kind) { return filter == kind || filter == kAnyObjectKind; };

    if (wants(VXType_TimelineGroup))
    {
        SearchableListGroup list{{}, "Timeline groups:", true};
        for (const ObjectPinTimelineGroup& g : groups) list.items.push_back(ItemOf(g.group));
        pickList.AddItems(list);
    }
    if (wants(VXType_Timeline))
        for (const ObjectPinTimelineGroup& g : groups)
        {
            SearchableListGroup list{{}, Header("%s > Timelines:", g.name), true};
            for (const ObjectPinTimeline& t : g.timelines) list.items.push_back(ItemOf(t.timeline));
            pickList.AddItems(list);
        }
    VXObject* localTimeline = LocalTimeline();
    // Sections and markers: only the pin's own timeline while local is set and it has one.
    auto addPerTimeline = [&](int32_t kind, const char* localHeader, const char* fullHeader,
                              std::vector<VXObject*> ObjectPinTimeline::*members, bool restrict) {
        if (!wants(kind)) return;
        for (const ObjectPinTimelineGroup& g : groups)
            for (const ObjectPinTimeline& t : g.timelines)
            {
                if (restrict && localTimeline && t.timeline != localTimeline) continue;
                const std::vector<VXObject*>& objects = t.*members;
                if (objects.empty()) continue;
                SearchableListGroup list{
                    {}, restrict && localTimeline ? std::string(localHeader) : Header(fullHeader, g.name, t.name), true};
                for (VXObject* o : objects) list.items.push_back(ItemOf(o));
                pickList.AddItems(list);
            }
    };
    addPerTimeline(VXType_Section, "Sections:", "%s > %s > Sections:", &ObjectPinTimeline::sections, true);
    addPerTimeline(VXType_Layer, "Layers:", "%s > %s > Layers:", &ObjectPinTimeline::layers, false);
    addPerTimeline(VXType_Marker, "Markers:", "%s > %s > Markers:", &ObjectPinTimeline::markers, true);
    if (wants(VXType_VideoOutput) && links.videoOutputs)
    {
        const std::vector<VXObject*> outputs = links.videoOutputs();
        if (!outputs.empty())
        {
            SearchableListGroup list{{}, "Video outputs:", true};
            for (VXObject* o : outputs) list.items.push_back(ItemOf(o));
            pickList.AddItems(list);
        }
    }
    FinishPickList();
}

VXObjectOutput::VXObjectOutput(const std::string& pinName, VLayerNode* owner)
    : VObjectReferenceOutputBase(PinDataType_VXObject, pinName, owner)
{
    displayType = kVXObjectColourSlot;
}

void VXObjectOutput::AdoptValue(VNodeInputOutput* other)
{
    auto* input = dynamic_cast<VNodeInput*>(other);
    if (!input || !other->dataType) return;
    const int32_t type = input->DataTypeId();
    if (type == PinDataType_ViewportObject || type == PinDataType_Canvas || type == PinDataType_Mapping ||
        type == PinDataType_VXObject)
        object = GetInputObject(input);
}

bool VXObjectOutput::OnObjectRemoved(RemovalPayload payload)
{
    if (!object) return false;
    if (!RemovalDropsReference(object, ObjectAnnouncedByRemoval(payload))) return false;
    object = nullptr;
    return true;
}
