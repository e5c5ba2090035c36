#include "calibration/tracker/TrackerPoints.h"

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>

namespace
{
constexpr uint32_t kNameId = 71;
constexpr uint32_t kPosId = 43;
constexpr uint32_t kColourId = 70;
}  // namespace

bool IsTrackerPoint(const VXObject* object) { return object && object->VXType == VXType_TransformCoordinator; }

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

ViewportActor* TrackerPointHolder(const VXObject* point)
{
    if (!IsTrackerPoint(point)) return nullptr;
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!a) continue;
        const auto& items = a->TrackFolObjPts.items;
        if (std::find(items.begin(), items.end(), point) != items.end()) return a;
    }
    return nullptr;
}

std::string TrackerPointName(VXObject* point)
{
    if (!point) return {};
    if (auto* name = dynamic_cast<VXSizedStringProperty<32>*>(point->FindProperty(kNameId))) return name->Text();
    if (const char* name = point->GetName()) return name;
    return {};
}

bool TrackerPointLocalPosition(VXObject* point, glm::vec3& local)
{
    if (!IsTrackerPoint(point)) return false;
    auto* pos = dynamic_cast<VXSimpleCallbackProperty<glm::vec3>*>(point->FindProperty(kPosId));
    if (!pos) return false;
    local = pos->current;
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
    if (point)
    {
        VXCallbackPropertyBase* p = point->FindProperty(kColourId);
        if (auto* c3 = dynamic_cast<VXSimpleCallbackProperty<glm::vec3>*>(p)) return c3->current;
        if (auto* c4 = dynamic_cast<VXSimpleCallbackProperty<glm::vec4>*>(p)) return glm::vec3(c4->current);
    }
    return glm::vec3(0.5f);
}
