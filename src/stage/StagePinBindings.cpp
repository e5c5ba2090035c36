#include "stage/StagePinBindings.h"

#include "graph/pins/StageReferencePins.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

void BindStagePinLinks()
{
    StagePinLinks& links = GetStagePinLinks();
    links.collectActorsOfTypes = [](const std::vector<int32_t>& types) {
        std::vector<ViewportActor*> result;
        CollectActorsOfTypes(result, types);
        return result;
    };
    links.canvases = [] {
        SceneRoot* root = GetSceneRoot();
        return root ? root->CanvasCollection.Items() : std::vector<VCanvas*>{};
    };
    links.actorType = [](ViewportActor* actor) { return actor ? actor->Type : -1; };
    links.deviceNodes = [] {
        SceneRoot* root = GetSceneRoot();
        return root ? root->DeviceNodeCollection.Items() : std::vector<VDeviceNode*>{};
    };
}

void UnbindStagePinLinks()
{
    StagePinLinks& links = GetStagePinLinks();
    links.collectActorsOfTypes = nullptr;
    links.canvases = nullptr;
    links.actorType = nullptr;
    links.deviceNodes = nullptr;
}
