// The viewport's right click on a stage object: the object under the cursor joins the
// selection and the object tree's menu opens for it.
#include "treemenus/ObjectTreeMenu.h"

#include "stage/ObjectsWindow.h"
#include "stage/StagePicking.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "ui/TreeContextMenus.h"
#include "treemenus/TreeMenuHooks.h"

#include <glm/geometric.hpp>

#include <limits>

namespace
{
// Until the pick pass answers, the nearest mesh hit along the camera ray, hidden objects left out.
ViewportActor* RaycastObjectAt(StageViewport& viewport, glm::vec2 pixel)
{
    PickView view;
    view.camera = &viewport.camera;
    view.viewportSize = glm::vec2(static_cast<float>(std::max(1, viewport.width)), static_cast<float>(std::max(1, viewport.height)));
    const StageRay ray = CameraRayAt(view, pixel);
    ViewportActor* best = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (ViewportActor* a : CollectEveryActor())
    {
        glm::vec3 hit;
        if (!a || !RaycastViewportActors(ray, {a}, hit, true)) continue;
        const float d = glm::distance(ray.origin, hit);
        if (d < nearest)
        {
            nearest = d;
            best = a;
        }
    }
    return best;
}
}  // namespace

ViewportActor* ViewportObjectAt(StageViewport& viewport, glm::vec2 pixel)
{
    const ObjectTreeMenuHooks& hooks = GetObjectTreeMenuHooks();
    return hooks.objectAtViewportPixel ? hooks.objectAtViewportPixel(viewport, pixel) : RaycastObjectAt(viewport, pixel);
}

bool OpenObjectMenuAtViewportClick(StageViewport& viewport, glm::vec2 pixel)
{
    ViewportActor* hit = ViewportObjectAt(viewport, pixel);
    if (!hit) return false;
    ObjectsWindow& w = GetObjectsWindow();
    if (!w.IsSelected(hit)) DeselectEverything();
    w.SelectActor(hit, false, true);
    RequestObjectTreeMenuFor(ObjectMenuContext_ViewportClick);
    return true;
}
