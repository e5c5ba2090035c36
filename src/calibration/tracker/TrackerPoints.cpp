#include "calibration/tracker/TrackerPoints.h"

#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>

namespace
{
ZovAdaruPoint* AsTrackerPoint(VXObject* object) { return dynamic_cast<ZovAdaruPoint*>(object); }

bool Lists(const ViewportActor& holder, const VXObject* point)
{
    const auto& items = holder.TrackFolObjPts.items;
    return std::find(items.begin(), items.end(), point) != items.end();
}
}  // namespace

bool IsTrackerPoint(const VXObject* object) { return dynamic_cast<const ZovAdaruPoint*>(object) != nullptr; }

std::vector<VXObject*> TrackerPointsOf(const ViewportActor& object)
{
    std::vector<VXObject*> out;
    for (VXObject* o : object.TrackFolObjPts.items)
        if (IsTrackerPoint(o)) out.push_back(o);
    return out;
}

std::vector<ViewportActor*> StageObjectsWithTrackerPoints()
{
    std::vector<ViewportActor*> out;
    for (ViewportActor* a : CollectEveryActor())
        if (a && a->HasCapability(CapabilityFlags_TrackerFollow) && !TrackerPointsOf(*a).empty()) out.push_back(a);
    return out;
}

ViewportActor* TrackerPointHolder(VXObject* point)
{
    ZovAdaruPoint* p = AsTrackerPoint(point);
    if (!p) return nullptr;
    // The owner the follow settings gave it; else whichever stage object lists it.
    if (ViewportActor* owner = p->Owner ? AsViewportActor(p->Owner) : nullptr; owner && Lists(*owner, p)) return owner;
    for (ViewportActor* a : CollectEveryActor())
        if (a && Lists(*a, p)) return a;
    return nullptr;
}

std::string TrackerPointName(VXObject* point)
{
    ZovAdaruPoint* p = AsTrackerPoint(point);
    return p ? std::string(p->Name.Text()) : std::string();
}

bool TrackerPointLocalPosition(VXObject* point, glm::vec3& local)
{
    ZovAdaruPoint* p = AsTrackerPoint(point);
    if (!p) return false;
    local = p->Pos.current;
    return true;
}

bool TrackerPointStagePosition(VXObject* point, glm::vec3& world)
{
    glm::vec3 local;
    if (!TrackerPointLocalPosition(point, local)) return false;
    const ViewportActor* holder = TrackerPointHolder(point);
    if (!holder) return false;
    world = glm::vec3(holder->WorldMatrix * glm::vec4(local, 1.0f));
    return true;
}

glm::vec3 TrackerPointColour(VXObject* point)
{
    ZovAdaruPoint* p = AsTrackerPoint(point);
    return p ? p->EditColor.current : glm::vec3(0.5f);
}
