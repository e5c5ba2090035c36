#include "timeline/TimelineRegistration.h"

#include "core/wiring/Registrar.h"
#include "layers/VLayer.h"
#include "timeline/TimelineAdding.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "variables/LayerConnections.h"

namespace
{
// A removed timeline or layer as the layer connections' ends hold it: the timeline itself, a
// layer as its timeline element.
VXObject* RemovedTimelineOrLayer(const RemovalPayload& payload)
{
    if (const auto* timeline = std::any_cast<VXTimeline*>(&payload)) return *timeline;
    if (const auto* layer = std::any_cast<VLayer*>(&payload)) return *layer ? (*layer)->LayerObject() : nullptr;
    return nullptr;
}
} // namespace

void RegisterTimelines(Registrar& registrar)
{
    RegisterTimelineGroups(registrar);
    RegisterTimelineModelSeams(registrar);
    // A layer made for an item dropped on a lane gets the item's variables and reference
    // nodes, with the chains that put it to use.
    GetTimelineAddingHooks().addNodeForItem = [](VLayer& layer, VDragDropItem* item) {
        layer.CreateNodesForPayload(item, true);
    };
    GetLayerConnectionHooks().removedTimelineOrLayer = RemovedTimelineOrLayer;
}

void UnregisterTimelines()
{
    GetTimelineAddingHooks().addNodeForItem = nullptr;
    GetLayerConnectionHooks().removedTimelineOrLayer = nullptr;
    UnregisterTimelineModelSeams();
    UnregisterTimelineGroups();
}
