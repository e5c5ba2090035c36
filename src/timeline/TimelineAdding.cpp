// Adding layers, sections, markers and lanes to a timeline with their default names; each add
// is recorded in the undo transaction the caller holds open.
#include "timeline/TimelineAdding.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/LogMessage.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The id of a new element: pending while ids are deferred (a load or a paste), else the next
// free one.
uint32_t NewElementId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }

bool HasNodeOfType(const VLayer& layer, int type)
{
    return std::any_of(layer.nodes.begin(), layer.nodes.end(),
                       [type](const VLayerNode* n) { return n && n->TypeId() == type; });
}

void AddEventNode(VLayer& layer, int type, float y)
{
    if (HasNodeOfType(layer, type)) return;
    if (VLayerNode* node = CreateNodeOfType(type, &layer, glm::vec2(0.0f, y)))
        if (!layer.AddNode(node)) RemoveObject(node);
}

} // namespace

VLayer* VXTimeline::MakeLayer(VDragDropItem* item, float time, float length, int lane)
{
    // Making records nothing: the new layer's whole JSON goes into the caller's record once
    // it is placed, so the settling of its nodes and variables is no edit of its own.
    ScopedUndoSuppress quiet;
    VLayer* layer = CreateObject<VLayer>(NewElementId(), this, time, length, static_cast<float>(lane));
    if (!layer) return nullptr;
    // The layer is its own node window: its variable list with the built-ins, then the three
    // event nodes, On Begin above and On End below.
    layer->CreateNewLayerVariables();
    AddEventNode(*layer, kOnBeginNodeType, -128.0f * UiScale);
    AddEventNode(*layer, kTickNodeType, 0.0f);
    AddEventNode(*layer, kOnEndNodeType, 150.0f * UiScale);
    layer->Name.SetText(NewLayerName(item, Layers.Size()));
    if (item)
        if (const auto& add = GetTimelineAddingHooks().addNodeForItem) add(*layer, item);
    layer->SyncLayerVariables(false);
    return layer;
}

VLayer* VXTimeline::CreateLayerAt(VDragDropItem* item, float time, float length, int lane)
{
    VLayer* layer = MakeLayer(item, time, length, lane);
    if (!layer) return nullptr;
    // Nearby ends, markers and the playhead take the start; the next layer ends the length.
    SnapLayerPlacement(time, length, lane, {});

    glm::vec3 position = layer->Position.current;
    position.x = time;
    position.y = static_cast<float>(lane);
    layer->Position.SetSilently(position);
    glm::vec3 size = layer->Size.current;
    size.x = length;
    layer->Size.SetSilently(size);
    layer->BeginDrag();

    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*layer);
    Layers.PushBack(layer);
    LogMessage("Layer", LogLevel_Info, "New layer added.");

    ClearSelection();
    layer->selected = true;
    MultiSelection.Add(layer);
    MultiSelection.RefreshOptions();

    FinishElementDrag(true);
    if (const auto& added = GetTimelineAddingHooks().layerAdded) added();
    return layer;
}

VXSection* VXTimeline::CreateSectionAt(float start)
{
    VXSection* section = CreateObject<VXSection>(NewElementId(), this, start, 0.0f);
    if (section) section->Name.SetFormatted("Section %zu", Sections.Size() + 1);
    return section;
}

VMarker* VXTimeline::AddMarkerAt(double time)
{
    const TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    if (!hooks.snapToFrame || hooks.snapToFrame())
    {
        const double fps = GetProjectTimecodeRate();
        // A rate below one frame a second still snaps to whole frames of one second.
        const double rate = fps >= 1.0 ? fps : 1.0;
        time = std::floor(rate * time + 0.5) / rate;
    }
    {
        float at = static_cast<float>(time);
        float length = 1.0f;
        FitNewLayer(at, length, -1, VXType_Marker);
        time = at;
    }
    VMarker* marker = CreateObject<VMarker>(NewElementId(), this, static_cast<float>(time));
    if (!marker) return nullptr;
    marker->Name.SetFormatted("Marker %zu", Markers.Size() + 1);
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*marker);
    Markers.PushBack(marker);
    LogMessage("Marker", LogLevel_Info, "New marker added.");
    SortMarkers();
    return marker;
}

TimelineLane* VXTimeline::AddLane()
{
    TimelineLane* lane = CreateNumberedLane(Lanes.Size() + 1);
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*lane);
    Lanes.PushBack(lane);
    LogMessage("Timeline", LogLevel_Info, "New timeline lane added.");
    return lane;
}
