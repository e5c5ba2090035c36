#include "timeline/TimelineRegistration.h"

#include "core/wiring/Registrar.h"
#include "layers/VLayer.h"
#include "timeline/TimelineAdding.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManagerSeams.h"

void RegisterTimelines(Registrar& registrar)
{
    RegisterTimelineGroups(registrar);
    RegisterTimelineModelSeams(registrar);
    // A layer made for an item dropped on a lane gets the item's variables and reference
    // nodes, with the chains that put it to use.
    GetTimelineAddingHooks().addNodeForItem = [](VLayer& layer, VDragDropItem* item) {
        layer.CreateNodesForPayload(item, true);
    };
}

void UnregisterTimelines()
{
    GetTimelineAddingHooks().addNodeForItem = nullptr;
    UnregisterTimelineModelSeams();
    UnregisterTimelineGroups();
}
