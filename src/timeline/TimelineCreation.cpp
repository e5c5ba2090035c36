#include "timeline/TimelineCreation.h"

#include "core/object/MasterObjectList.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineOffsetContainer.h"

namespace
{
bool MayReadJson() { return SuppressReadJsonDepth() == 0; }
}

VXSection* CreateSectionFromJson(const JsonValue& json, VXTimeline* timeline)
{
    VXSection* section = CreateObjectFromJson<VXSection>(json, timeline, 0.0f, 0.0f);
    if (!section) return nullptr;
    if (MayReadJson()) section->ReadJson(json);
    // The section belongs to the timeline that reads it, whatever id its record names.
    section->Timeline.SetSilently(timeline);
    return section;
}

VMarker* CreateMarkerFromJson(const JsonValue& json, VXTimeline* timeline)
{
    VMarker* marker = CreateObjectFromJson<VMarker>(json, timeline, 0.0f);
    if (!marker) return nullptr;
    if (MayReadJson()) marker->ReadJson(json);
    marker->Timeline.SetSilently(timeline);
    return marker;
}

VLayer* CreateLayerFromJson(const JsonValue& json, VXTimeline* timeline)
{
    VLayer* layer = CreateObjectFromJson<VLayer>(json, timeline, 0.0f, 0.0f, 0.0f);
    if (!layer) return nullptr;
    if (MayReadJson()) layer->ReadJson(json);
    // A stored timeline id may name another timeline when this one took a new id.
    layer->Timeline.SetSilently(timeline);
    return layer;
}

VXTimelineOffsetContainer* CreateOffsetContainerFromJson(const JsonValue& json)
{
    VXTimelineOffsetContainer* entry = CreateObjectFromJson<VXTimelineOffsetContainer>(json);
    if (entry && MayReadJson()) entry->ReadJson(json);
    return entry;
}

VLayer* CreateLayerFromJsonRemapped(const JsonValue& json, VXTimeline* timeline)
{
    ScopedCreationScope scope;
    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(&json), timeline, 0.0f, 0.0f, 0.0f);
    if (MayReadJson()) layer->ReadJson(json);
    layer->Timeline.SetSilently(timeline);
    return layer;
}
