// An Okul system in the real application run headless: saved with its cameras, projectors,
// world points and settings and opened again, it lists the same objects, pairs its world point
// with the same tracker point and writes itself back as it was saved.
#include "app/project/SaveAndReopenApp.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/tracker/TrackerPointTestKit.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "stage/StageQueries.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VProjector.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string TextOf(VXOkulSystem& system)
{
    std::string text;
    JsonWriter w(text);
    w.StartObject();
    system.WriteJson(w);
    w.EndObject();
    return text;
}

VXOkulSystem* OnlySystem()
{
    std::vector<ViewportActor*> systems;
    CollectActorsOfTypes(systems, {ViewportActorType_OkulSystem});
    return systems.size() == 1 ? AsOkulSystem(systems[0]) : nullptr;
}

std::vector<uint32_t> Ids(const std::vector<ViewportActor*>& items)
{
    std::vector<uint32_t> out;
    for (const ViewportActor* item : items) out.push_back(item ? item->VXId() : 0u);
    return out;
}

class OkulRigApp : public vxtest::SaveAndReopenApp
{
public:
    std::string savedSystem, reopenedSystem;
    std::vector<uint32_t> cameras, projectors, reopenedCameras, reopenedProjectors;
    uint32_t trackerPoint = 0, reopenedTrackerPoint = 0;

protected:
    bool OnFirstOpen(ProjectManager&) override
    {
        auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 1.0f, 0.0f));
        auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 2.0f, -3.0f));
        auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
        auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        for (ViewportActor* a : std::initializer_list<ViewportActor*>{camera, projector, holder, system})
            if (!AddStageObject(a)) return false;
        ZovAdaruPoint* tip = trackertest::AddTrackerPoint(*holder, "Tip", glm::vec3(0.0f, 1.0f, 0.0f));
        trackerPoint = tip->VXId();
        system->Cameras.Items().push_back(camera);
        system->Projectors.Items().push_back(projector);
        auto* corner = CreateObjectWithNewId<OKUL2WorldPoint>();
        corner->Name.SetText("Corner");
        corner->ZovAdaru.SetSilently(tip);
        system->WorldPoints.Items().push_back(corner);
        system->DotBoxSize.SetSilently(96);
        system->Blob_MinArea.SetSilently(40);
        system->UseRenderPointCloud.SetSilently(false);
        system->UseValidFOVRangeProjector.SetSilently(glm::vec2(30.0f, 90.0f));
        cameras = {camera->VXId()};
        projectors = {projector->VXId()};
        savedSystem = TextOf(*system);
        return true;
    }
    void OnSecondOpen(ProjectManager&) override
    {
        VXOkulSystem* system = OnlySystem();
        if (!system) return;
        reopenedCameras = Ids(system->Cameras.Items());
        reopenedProjectors = Ids(system->Projectors.Items());
        if (!system->WorldPoints.Empty() && system->WorldPoints.Items()[0]->ZovAdaru.current)
            reopenedTrackerPoint = system->WorldPoints.Items()[0]->ZovAdaru.current->VXId();
        reopenedSystem = TextOf(*system);
    }
};
}  // namespace

TEST(OkulSystemProjectRoundTrip, ARigComesBackFromItsSaveWithItsObjectsPointsAndSettings)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    OkulRigApp app;
    EXPECT_EQ(app.RunOn(folders.Folder().Path(), "Rig.vx", R"({"Version": "4.0.0-dev"})", "VXRunShDataOkulRig"), 0);
    ASSERT_TRUE(app.done) << "the second load never finished";
    EXPECT_EQ(app.reopenedCameras, app.cameras);
    EXPECT_EQ(app.reopenedProjectors, app.projectors);
    EXPECT_NE(app.trackerPoint, 0u);
    EXPECT_EQ(app.reopenedTrackerPoint, app.trackerPoint);
    EXPECT_EQ(app.reopenedSystem, app.savedSystem);
}
