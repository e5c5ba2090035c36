// Tracker (ZovAdaru) points on stage objects, for the calibration tests: a point made and
// listed the way a stage object's tracker-follow settings list it, owned by that object.
#pragma once

#include "core/object/MasterObjectList.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "stage/ViewportActor.h"

#include <glm/vec3.hpp>

namespace trackertest
{
// A point named `name` at `local` on `holder`, in its list of tracker points.
inline ZovAdaruPoint* AddTrackerPoint(ViewportActor& holder, const char* name, const glm::vec3& local,
                                      const glm::vec3& colour = glm::vec3(0.2f, 0.6f, 1.0f))
{
    auto* point = CreateObjectWithNewId<ZovAdaruPoint>();
    point->Name.SetText(name);
    point->Pos.SetSilently(local);
    point->EditColor.SetSilently(colour);
    point->SetOwner(&holder);
    holder.TrackFolObjPts.items.push_back(point);
    return point;
}
}  // namespace trackertest
