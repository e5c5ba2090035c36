/*
 * Hands out each run-on list by reference, so a callback can edit it in place during the walk. The
 * scene's part is walked here and the rest is left to the layer walk, which callers can also use
 * alone. Null entries are skipped at every level.
 */
#include "cluster/ProjectRunOnLists.h"

#include "devices/VDeviceNode.h"
#include "layers/VLayer.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Canvas.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

bool ForEachProjectRunOnList(const std::function<void(VXSimpleCollectionProperty<std::string>&)>& onProperty,
                             const std::function<void(std::vector<std::string>&)>& onPlain)
{
    if (SceneRoot* root = GetSceneRoot())
    {
        for (ViewportActor* actor : root->ActorCollection.Items())
            if (actor) onProperty(actor->WorkOn);
        for (VCanvas* canvas : root->CanvasCollection.Items())
            if (canvas) onProperty(canvas->WorkOn);
        for (VDeviceNode* device : root->DeviceNodeCollection.Items())
            if (device) onPlain(device->WorkOn.items);
    }
    // False does not mean nothing was called: with a scene but no timeline manager, the scene's
    // lists have already been visited.
    return ForEachLayerRunOnList(onProperty);
}

bool ForEachLayerRunOnList(const std::function<void(VXSimpleCollectionProperty<std::string>&)>& onList)
{
    TimelineManager* timelines = GetTimelineManager();
    if (!timelines) return false;
    for (VXTimelineGroup* group : timelines->Groups.Items())
        if (group)
            for (VXTimeline* timeline : group->Timelines.Items())
                if (timeline)
                    for (VLayer* layer : timeline->Layers.Items())
                        if (layer) onList(layer->WorkOn);
    // Also true when no group, timeline or layer exists.
    return true;
}
