#include "timeline/editor/TimelineObjectUndo.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "layers/VLayer.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineCreation.h"
#include "timeline/TimelineLane.h"
#include "timeline/VXTimelineOffsetContainer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <vector>
#include <rapidjson/document.h>

namespace
{
// The default length a layer or marker is made with before its JSON is read.
constexpr float kDefaultElementLength = 10.0f;

template <class T>
void EraseFrom(VXObjectCollectionProperty<T>& collection, T* item)
{
    auto& items = collection.items;
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

VXTimeline* TimelineOfRecord(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("Timeline", data, id)) return nullptr;
    return dynamic_cast<VXTimeline*>(FindObjectById(id));
}

// The first timeline of the first group that has one.
VXTimeline* FirstTimeline(const TimelineManager& manager)
{
    for (VXTimelineGroup* g : manager.Groups.Items())
        if (g && !g->Timelines.Empty()) return g->Timelines.Items().front();
    return nullptr;
}

// An element whose removal was undone stays alive outside its timeline's list, so that a redo
// puts that same object back instead of making a second one beside it.
template <class T>
T* SurvivingElement(const JsonValue& data, const VXObjectCollectionProperty<T>& collection)
{
    if (CreationScopeDepth() > 0 || FreshIdDepth() > 0) return nullptr;
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return nullptr;
    T* element = dynamic_cast<T*>(FindObjectById(id));
    if (!element) return nullptr;
    const auto& items = collection.Items();
    return std::find(items.begin(), items.end(), element) == items.end() ? element : nullptr;
}

// A record whose stored id another object holds (a record from another machine) would make its
// element under the placeholder id, which no list record names: it would live outside every
// timeline. Such a record is refused with a line.
bool StoredIdTaken(const ReaderId& rid, const char* kind)
{
    VXObject* holder = HolderOfStoredId(rid);
    if (!holder) return false;
    LogMessage("Timeline", LogLevel_Warning, "A %s record names id %u, which %s already has: the %s is not made.", kind,
               rid.id, VXTypeName(holder->VXType), kind);
    return true;
}

// The same for the objects the lists of timelines, groups and the manager name by id: made
// under the placeholder, a lane, timeline, group, offset entry or binding would stand in no
// list while the record reported it made. When the holder is that very object (a lane or
// binding its owner still holds, which the removal left), it is there already: nothing is made.
enum class StoredIdState
{
    Free,
    HeldBySameKind,
    Taken,
};
StoredIdState StoredIdOfRecord(const JsonValue& data, int kind, const char* what)
{
    ReaderId rid;
    rid.create = true;
    VXObject* holder = HolderOfRecordedId(data, rid.id);
    if (!holder) return StoredIdState::Free;
    if (holder->VXType == kind) return StoredIdState::HeldBySameKind;
    StoredIdTaken(rid, what);
    return StoredIdState::Taken;
}

bool CreateLayer(const JsonValue& data, VXTimeline& timeline)
{
    if (SurvivingElement<VLayer>(data, timeline.Layers)) return true;
    const ReaderId rid = ChooseReaderId(data);
    if (!rid.create || StoredIdTaken(rid, "layer")) return false;
    VLayer* layer = CreateObject<VLayer>(rid.id, &timeline, 0.0f, kDefaultElementLength, 0.0f);
    if (rid.key) layer->SetKey(rid.key);
    if (SuppressReadJsonDepth() == 0) layer->ReadJson(data);
    // A layer that came back under its saved key waits for its id; its built-ins are bound now.
    if (rid.key) layer->BindLayerVariables();
    return true;
}

bool CreateMarker(const JsonValue& data, VXTimeline& timeline)
{
    if (SurvivingElement<VMarker>(data, timeline.Markers)) return true;
    const ReaderId rid = ChooseReaderId(data);
    if (!rid.create || StoredIdTaken(rid, "marker")) return false;
    VMarker* marker = CreateObject<VMarker>(rid.id, &timeline, 0.0f);
    if (rid.key) marker->SetKey(rid.key);
    if (SuppressReadJsonDepth() == 0) marker->ReadJson(data);
    return true;
}

bool CreateSection(const JsonValue& data, VXTimeline& timeline)
{
    if (SurvivingElement<VXSection>(data, timeline.Sections)) return true;
    const ReaderId rid = ChooseReaderId(data);
    if (!rid.create || StoredIdTaken(rid, "section")) return false;
    VXSection* section = CreateObject<VXSection>(rid.id, &timeline, 0.0f, 0.0f);
    if (rid.key) section->SetKey(rid.key);
    if (SuppressReadJsonDepth() == 0) section->ReadJson(data);
    return true;
}

// Whether a section, marker or timeline owns the binding: an owner removes its own binding.
bool IsBindingOwned(const OscBinding* binding)
{
    for (VXObject* o : AllObjects())
    {
        if (auto* section = dynamic_cast<VXSection*>(o); section && section->Binding == binding) return true;
        if (auto* marker = dynamic_cast<VMarker*>(o); marker && marker->Binding == binding) return true;
        if (auto* timeline = dynamic_cast<VXTimeline*>(o))
            for (const OscBinding* b : timeline->OscBindings)
                if (b == binding) return true;
    }
    return false;
}

// Whether a timeline still lists the lane: its removal record then comes before its place in
// the list is undone (a peer's record, one replayed out of order), and deleting it would leave
// the timeline drawing and saving a deleted lane.
bool IsLaneHeld(const TimelineLane* lane)
{
    for (VXObject* o : AllObjects())
        if (auto* timeline = dynamic_cast<VXTimeline*>(o))
            for (const TimelineLane* l : timeline->Lanes.Items())
                if (l == lane) return true;
    return false;
}

// An element taken off its timeline by an undo leaves the timeline's selection too.
void LeaveSelection(VXTimeline& timeline, VXTimelineElement* element)
{
    timeline.MultiSelection.RemoveFromSelection(element);
    element->selected = false;
}

// The ids of the layers, markers and sections an undo took off their timeline and keeps alive
// for a redo, held by the timeline manager; null without one (nothing is then kept, since no
// timeline could take an element back either).
std::vector<uint32_t>* KeptElementIds()
{
    TimelineManager* manager = GetTimelineManager();
    return manager ? &manager->ElementsKeptForRedo : nullptr;
}

void KeepForRedo(const VXObject& element)
{
    std::vector<uint32_t>* ids = KeptElementIds();
    if (ids && std::find(ids->begin(), ids->end(), element.VXId()) == ids->end()) ids->push_back(element.VXId());
}

template <class T>
bool Listed(const VXObjectCollectionProperty<T>& collection, const T* item)
{
    const auto& items = collection.Items();
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The manager's timeline that the pointer names; null when it names none (compared, never
// followed, since a kept element may name a timeline that is gone).
VXTimeline* LiveTimeline(const void* owner)
{
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimeline* t : manager->AllTimelines())
            if (static_cast<const void*>(static_cast<LayerTimeline*>(t)) == owner || static_cast<const void*>(t) == owner)
                return t;
    return nullptr;
}

// Whether the element stands in its own timeline's list.
bool IsPlaced(VLayer& layer)
{
    VXTimeline* timeline = LiveTimeline(layer.OwningTimeline());
    return timeline && Listed(timeline->Layers, &layer);
}
bool IsPlaced(VMarker& marker)
{
    VXTimeline* timeline = LiveTimeline(marker.OwningTimeline());
    return timeline && Listed(timeline->Markers, &marker);
}
bool IsPlaced(VXSection& section)
{
    VXTimeline* timeline = LiveTimeline(section.OwningTimeline());
    return timeline && Listed(timeline->Sections, &section);
}

// What the user's own removal tells the program before a timeline goes: its layers, markers
// and sections, then the timeline itself, so that windows, selections and bindings let go.
void AnnounceTimelineRemoval(VXTimeline& timeline)
{
    timeline.AnnounceContentRemoval();
    NotifyObjectRemoved(RemovalPayload(&timeline));
}

bool CreateGroup(const JsonValue& data)
{
    VXTimelineGroup* group = CreateObjectFromJson<VXTimelineGroup>(data);
    if (!group) return false;
    if (SuppressReadJsonDepth() == 0) group->ReadJson(data);
    return true;
}
} // namespace

void RemoveElementsKeptForRedo(VXTimeline& timeline)
{
    std::vector<uint32_t>* kept = KeptElementIds();
    if (!kept || kept->empty()) return;
    std::vector<uint32_t>& ids = *kept;
    std::vector<VXObject*> going;
    std::vector<uint32_t> still;
    for (uint32_t id : ids)
    {
        VXObject* o = FindObjectById(id);
        bool kept = false;
        bool mine = false;
        if (auto* layer = dynamic_cast<VLayer*>(o))
        {
            kept = !IsPlaced(*layer);
            mine = layer->OwningTimeline() == static_cast<LayerTimeline*>(&timeline);
        }
        else if (auto* marker = dynamic_cast<VMarker*>(o))
        {
            kept = !IsPlaced(*marker);
            mine = marker->OwningTimeline() == &timeline;
        }
        else if (auto* section = dynamic_cast<VXSection*>(o))
        {
            kept = !IsPlaced(*section);
            mine = section->OwningTimeline() == &timeline;
        }
        // Elements a redo put back, and ids no longer held by such an element, are forgotten.
        if (!kept) continue;
        if (mine) going.push_back(o);
        else still.push_back(id);
    }
    ids = std::move(still);
    for (VXObject* o : going)
    {
        if (!IsObjectListed(o)) continue;
        if (auto* layer = dynamic_cast<VLayer*>(o)) NotifyObjectRemoved(RemovalPayload(layer));
        else if (auto* marker = dynamic_cast<VMarker*>(o)) NotifyObjectRemoved(RemovalPayload(marker));
        else if (auto* section = dynamic_cast<VXSection*>(o)) NotifyObjectRemoved(RemovalPayload(section));
        if (IsObjectListed(o)) RemoveObject(o);
    }
}

void TellKeptElementsOfRemoval(const RemovalPayload& payload)
{
    // A layer or marker kept for a redo is in no timeline's list, so the walk over the
    // timelines misses it; a marker's target, or an object a node of the layer holds, would be
    // a deleted one once the redo puts it back. Kept layers hear of it as placed layers do.
    const std::vector<uint32_t>* kept = KeptElementIds();
    if (!kept) return;
    const std::vector<uint32_t> ids = *kept;
    for (uint32_t id : ids)
    {
        VXObject* o = FindObjectById(id);
        if (auto* marker = dynamic_cast<VMarker*>(o); marker && !IsPlaced(*marker))
            marker->ForgetRemovedTarget(payload);
        else if (auto* layer = dynamic_cast<VLayer*>(o); layer && !IsPlaced(*layer))
            layer->OnObjectRemoved(payload);
    }
}

bool RemoveTimelineObjectForUndo(const JsonValue& data)
{
    unsigned id = 0;
    int kind = 0;
    if (!data.IsObject() || !ReadJsonUint("VXId", data, id) || !ReadJsonInt("VXType", data, kind)) return false;
    VXObject* object = FindObjectById(id);
    TimelineManager* manager = GetTimelineManager();
    // A kind this handles whose object is not there (removed meanwhile by a machine's record)
    // could not be taken away: the record was not applied in full.
    bool found = true;
    switch (kind)
    {
    case VXType_Layer:
        if (auto* layer = dynamic_cast<VLayer*>(object))
            if (auto* timeline = dynamic_cast<VXTimeline*>(layer->OwningTimeline()))
            {
                // Only its place goes: the object stays for a redo, outside the selection, so
                // that no edit of the selection reaches it off the timeline.
                LeaveSelection(*timeline, layer);
                EraseFrom(timeline->Layers, layer);
                KeepForRedo(*static_cast<VXTimelineElement*>(layer));
                timeline->SortLayers();
            }
        found = dynamic_cast<VLayer*>(object) != nullptr;
        break;
    case VXType_Marker:
        if (auto* marker = dynamic_cast<VMarker*>(object))
            if (VXTimeline* timeline = marker->OwningTimeline())
            {
                LeaveSelection(*timeline, marker);
                EraseFrom(timeline->Markers, marker);
                KeepForRedo(*marker);
                timeline->SortMarkers();
            }
        found = dynamic_cast<VMarker*>(object) != nullptr;
        break;
    case VXType_Section:
        if (auto* section = dynamic_cast<VXSection*>(object))
            if (VXTimeline* timeline = section->OwningTimeline())
            {
                if (timeline->CurrentSection == section) timeline->CurrentSection = nullptr;
                if (timeline->FollowTableSelection == section) timeline->FollowTableSelection = nullptr;
                // Its cached run-time state goes with its place.
                section->Active = false;
                section->LastPlayheadValid = false;
                section->CachedTimecodeStart = -1.0f;
                LeaveSelection(*timeline, section);
                EraseFrom(timeline->Sections, section);
                KeepForRedo(*section);
                timeline->SortSections();
            }
        found = dynamic_cast<VXSection*>(object) != nullptr;
        break;
    case VXType_Timeline:
        if (auto* timeline = dynamic_cast<VXTimeline*>(object))
        {
            const bool focused = manager && manager->GetFocusedTimeline() == timeline;
            RemoveElementsKeptForRedo(*timeline);
            AnnounceTimelineRemoval(*timeline);
            if (manager)
                for (VXTimelineGroup* g : manager->Groups.Items())
                    if (g) EraseFrom(g->Timelines, timeline);
            RemoveObject(timeline);
            if (focused) manager->FocusTimeline(FirstTimeline(*manager));
        }
        else
            found = false;
        break;
    case VXType_TimelineGroup:
        if (auto* group = dynamic_cast<VXTimelineGroup*>(object))
        {
            VXTimeline* focusedBefore = manager ? manager->GetFocusedTimeline() : nullptr;
            const std::vector<VXTimeline*> held = group->Timelines.Items();
            const bool focusGoes = focusedBefore &&
                                   (std::find(held.begin(), held.end(), focusedBefore) != held.end() ||
                                    manager->FindGroupOf(focusedBefore) == nullptr);
            // A record normally takes a group's timelines away first; any it still holds go
            // with it, each announced, rather than being left without a group.
            group->Timelines.items.clear();
            for (VXTimeline* timeline : held)
                if (timeline && IsObjectListed(timeline))
                {
                    RemoveElementsKeptForRedo(*timeline);
                    AnnounceTimelineRemoval(*timeline);
                    RemoveObject(timeline);
                }
            NotifyObjectRemoved(RemovalPayload(group));
            if (manager)
            {
                EraseFrom(manager->Groups, group);
                if (manager->GetSelectedGroup() == group) manager->SelectGroup(nullptr);
            }
            RemoveObject(group);
            if (focusGoes) manager->FocusTimeline(FirstTimeline(*manager));
        }
        else
            found = false;
        break;
    case VXType_SequenceTimelineLane:
        if (auto* lane = dynamic_cast<TimelineLane*>(object))
        {
            if (!IsLaneHeld(lane)) RemoveObject(lane);
        }
        else
            found = false;
        break;
    case VXType_TimelineOffsetContainer:
        // An entry belongs to no list: it goes with its object.
        if (auto* entry = dynamic_cast<VXTimelineOffsetContainer*>(object)) RemoveObject(entry);
        else found = false;
        break;
    case VXType_OscVariableBinding:
        // A binding still held by its element stays: removing it would leave the element with
        // a dangling binding. The OSC control's lists let go of theirs first, or keep it.
        if (auto* binding = dynamic_cast<OscBinding*>(object))
        {
            if (!IsBindingOwned(binding) && ReleaseRecordedOscBinding(*binding)) RemoveObject(binding);
        }
        else
            found = false;
        break;
    default: break;
    }
    return found;
}

bool CreateTimelineObjectForUndo(const JsonValue& data)
{
    int kind = 0;
    if (!data.IsObject() || !ReadJsonInt("VXType", data, kind)) return false;
    switch (kind)
    {
    case VXType_Layer:
    case VXType_Marker:
    case VXType_Section:
    {
        VXTimeline* timeline = TimelineOfRecord(data);
        if (!timeline) return false;
        if (kind == VXType_Layer) return CreateLayer(data, *timeline);
        if (kind == VXType_Marker) return CreateMarker(data, *timeline);
        return CreateSection(data, *timeline);
    }
    default: break;
    }
    const char* what = kind == VXType_SequenceTimelineLane         ? "lane"
                       : kind == VXType_Timeline                   ? "timeline"
                       : kind == VXType_TimelineGroup              ? "timeline group"
                       : kind == VXType_OscVariableBinding         ? "OSC binding"
                       : kind == VXType_TimelineOffsetContainer    ? "timeline offset entry"
                                                                   : nullptr;
    if (!what) return false;
    switch (StoredIdOfRecord(data, kind, what))
    {
    case StoredIdState::Taken: return false;
    case StoredIdState::HeldBySameKind: return true;
    case StoredIdState::Free: break;
    }
    switch (kind)
    {
    case VXType_SequenceTimelineLane: CreateLaneFromJson(data); return true;
    case VXType_Timeline: CreateTimelineFromJson(data); return true;
    case VXType_TimelineGroup: CreateGroup(data); return true;
    case VXType_OscVariableBinding: return ReadOscBindingJson(data) != nullptr;
    case VXType_TimelineOffsetContainer: return CreateOffsetContainerFromJson(data) != nullptr;
    default: return false;
    }
}

void RegisterTimelineObjectUndo(Registrar& r)
{
    for (int32_t kind : {VXType_Layer, VXType_Marker, VXType_Section, VXType_SequenceTimelineLane, VXType_Timeline,
                         VXType_TimelineGroup, VXType_OscVariableBinding, VXType_TimelineOffsetContainer})
        r.UndoHandlers(kind, ObjectUndoHandlers{CreateTimelineObjectForUndo, RemoveTimelineObjectForUndo});
}
