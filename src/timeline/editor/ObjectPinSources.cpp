#include "timeline/editor/ObjectPinSources.h"

#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <any>

namespace
{
std::string NameOf(VXObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "";
}

template <class T>
std::vector<VXObject*> ElementsOf(const std::vector<T*>& items)
{
    std::vector<VXObject*> objects;
    for (T* item : items)
        if (item) objects.push_back(static_cast<VXTimelineElement*>(item));
    return objects;
}

std::vector<ObjectPinTimelineGroup> TimelineGroups()
{
    std::vector<ObjectPinTimelineGroup> groups;
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return groups;
    for (VXTimelineGroup* group : manager->Groups.Items())
    {
        if (!group) continue;
        ObjectPinTimelineGroup entry{group, NameOf(group), {}};
        for (VXTimeline* timeline : group->Timelines.Items())
        {
            if (!timeline) continue;
            entry.timelines.push_back({timeline, NameOf(timeline), ElementsOf(timeline->Sections.Items()),
                                       ElementsOf(timeline->Layers.Items()), ElementsOf(timeline->Markers.Items())});
        }
        groups.push_back(std::move(entry));
    }
    return groups;
}

VXObject* TimelineOf(VXObject* object)
{
    if (auto* section = dynamic_cast<VXSection*>(object)) return section->Timeline.current;
    if (auto* marker = dynamic_cast<VMarker*>(object)) return marker->Timeline.current;
    if (auto* layer = dynamic_cast<VLayer*>(object)) return ObjectCaster<LayerTimeline>::ToObject(layer->Timeline.current);
    return nullptr;
}
}  // namespace

VXObject* ObjectOfTypedRemoval(const RemovalPayload& payload)
{
    if (const auto* t = std::any_cast<VXTimeline*>(&payload)) return *t;
    if (const auto* g = std::any_cast<VXTimelineGroup*>(&payload)) return *g;
    if (const auto* l = std::any_cast<VLayer*>(&payload)) return *l ? static_cast<VXTimelineElement*>(*l) : nullptr;
    if (const auto* m = std::any_cast<VMarker*>(&payload)) return *m ? static_cast<VXTimelineElement*>(*m) : nullptr;
    if (const auto* s = std::any_cast<VXSection*>(&payload)) return *s ? static_cast<VXTimelineElement*>(*s) : nullptr;
    // A stage object, canvas or device deleted, or an asset deleted from the project: the nodes
    // that use it and the pins that name it let go.
    if (VXObject* object = StageOrDeviceOfRemoval(payload)) return object;
    if (const auto& asset = GetAssetPinLinks().announcedAsset) return asset(payload);
    return nullptr;
}

void BindObjectPinSources()
{
    ObjectPinLinks& links = GetObjectPinLinks();
    links.timelineGroups = TimelineGroups;
    links.timelineOf = TimelineOf;
    links.removedObject = ObjectOfTypedRemoval;
}

void UnbindObjectPinSources()
{
    ObjectPinLinks& links = GetObjectPinLinks();
    links.timelineGroups = nullptr;
    links.timelineOf = nullptr;
    links.removedObject = nullptr;
}
