// A tracker (ZovAdaru) point as the tracking side makes it, for the calibration tests: an object
// of the transform-coordinator kind with its name (71), its position on its stage object (43)
// and its colour (70), listed by the stage object that follows a tracker.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "core/util/JsonWriter.h"
#include "stage/ViewportActor.h"

#include <glm/vec3.hpp>

namespace trackertest
{
class TrackerPoint : public VXObject
{
public:
    explicit TrackerPoint(uint32_t id)
        : VXObject(id, VXType_TransformCoordinator),
          Name(this, 71, "<Name>", RecordPropertyChange),
          Pos(this, 43, glm::vec3(0.0f), RecordPropertyChange),
          EditColor(this, 70, glm::vec3(0.2f, 0.6f, 1.0f), RecordPropertyChange)
    {
        AddProperty(&Name);
        AddProperty(&Pos);
        AddProperty(&EditColor);
    }
    void WriteJson(JsonWriter& w) override
    {
        w.Member("Name", Name.Text());
    }
    VXSizedStringProperty<32> Name;
    VXProperty<glm::vec3> Pos;
    VXProperty<glm::vec3> EditColor;
};

// A point named `name` at `local` on `holder`, in its list of tracker points.
inline TrackerPoint* AddTrackerPoint(ViewportActor& holder, const char* name, const glm::vec3& local)
{
    auto* point = CreateObjectWithNewId<TrackerPoint>();
    point->Name.SetText(name);
    point->Pos.SetSilently(local);
    holder.TrackFolObjPts.items.push_back(point);
    return point;
}
}  // namespace trackertest
