// Get Vortrack data over a real Vortrack system, through the link the tracking start-up binds:
// a simulated run on the system's worker thread finds people at the props under its sensor, and
// the node gives one transform per confirmed person (floor position, diameter and height, or
// scale 1), none for people not yet confirmed, and an empty array once the system stops.
#include "devices/DeviceTestKit.h"

#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "devices/tracking/peopletracker/VXVortrackSystem.h"
#include "app/tracking/peopletracker/VortrackObjectRegistration.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/StageReferencePins.h"
#include "devicenodes/CameraReadNodes.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VProp.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace get_vortrack_data_tests
{
class GetVortrackDataTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        RegisterVortrackNodeLink();
    }
    void TearDown() override
    {
        UnregisterVortrackNodeLink();
        DeviceWorld::TearDown();
    }
    template <class T>
    T* Add(const glm::vec3& at)
    {
        auto* o = CreateObjectWithNewId<T>(at);
        scene->AddActor(o);
        return o;
    }
    static void Run(VLayerNode* node)
    {
        node->RefreshStatus();
        node->Update(nullptr);
    }
    // Frames of the system until the condition holds. Its worker runs on its own thread and
    // takes one cycle per frame, but only once it is scheduled: on a busy machine it can wait
    // behind other work longer than any count of frames the main thread gets through.
    template <class Done>
    static bool FramesUntil(VXVortrackSystem& system, Done done)
    {
        return vxtest::StepUntil(done, [&] { system.UpdateFrame(); });
    }
};

TEST_F(GetVortrackDataTest, ASimulatedRunGivesOneTransformPerConfirmedPerson)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    system->AddObservedObjects({sensor});
    Add<VProp>({1.0f, 0.0f, 0.5f});
    Add<VProp>({-1.0f, 0.0f, -0.5f});
    system->SimulatorMode.SetSilently(true);
    system->ValidationFrames.SetSilently(3);

    auto* node = CreateObjectWithNewId<VXGetVortrackDataNode>(glm::vec2(0.0f));
    auto* pin = static_cast<VFullElementInput*>(node->inputs[0]);
    pin->reference.SetSilently(system);
    auto* out = static_cast<VXTransformArrayOutput*>(node->outputs[0]);

    // Not running: an empty array.
    Run(node);
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_TRUE(out->value.empty());

    system->Running.SetSilently(true);
    ASSERT_TRUE(FramesUntil(*system, [&] { return system->ReportedPeople().size() == 2; }));
    Run(node);
    ASSERT_EQ(out->value.size(), 2u);
    for (const glm::vec2 want : {glm::vec2(1.0f, 0.5f), glm::vec2(-1.0f, -0.5f)})
    {
        const bool hit = std::any_of(out->value.begin(), out->value.end(), [&](const transform3d& t) {
            return std::hypot(t.position.x - want.x, t.position.z - want.y) < 0.01f && t.position.y == 0.0f;
        });
        EXPECT_TRUE(hit) << want.x << "," << want.y;
    }
    // "Force scale 1" is on for a new system.
    for (const transform3d& t : out->value)
    {
        EXPECT_EQ(t.rotation, glm::vec3(0.0f));
        EXPECT_EQ(t.scale, glm::vec3(1.0f));
    }

    // Without it, each person's diameter across and height up, in the system's order.
    system->ForceScale.SetSilently(false);
    Run(node);
    const std::vector<VXVortrackSystem::ReportedPerson> reported = system->ReportedPeople();
    ASSERT_EQ(out->value.size(), reported.size());
    for (size_t i = 0; i < reported.size(); ++i)
    {
        EXPECT_EQ(out->value[i].position, glm::vec3(reported[i].x, 0.0f, reported[i].z)) << i;
        EXPECT_EQ(out->value[i].scale,
                  glm::vec3(2.0f * reported[i].radius, reported[i].height, 2.0f * reported[i].radius))
            << i;
        EXPECT_GT(out->value[i].scale.x, 0.0f) << i;
        EXPECT_GT(out->value[i].scale.y, 0.0f) << i;
    }

    // People not yet confirmed for as many updates as the system asks are left out.
    int32_t oldest = 0;
    for (const auto& person : system->people) oldest = std::max(oldest, person->age);
    system->ValidationFrames.SetSilently(oldest + 1);
    Run(node);
    EXPECT_TRUE(out->value.empty());
    system->ValidationFrames.SetSilently(3);
    Run(node);
    EXPECT_EQ(out->value.size(), 2u);

    // Stopped: the array is emptied.
    system->Running.SetSilently(false);
    system->UpdateFrame();
    system->UpdateFrame();
    EXPECT_FALSE(system->IsStarted());
    Run(node);
    EXPECT_TRUE(out->value.empty());

    // Another kind of stage object is no Vortrack system.
    auto* prop = Add<VProp>({0.0f, 0.0f, 0.0f});
    pin->reference.SetSilently(prop);
    Run(node);
    EXPECT_EQ(node->statusBits, uint32_t(NodeStatus_IncompatibleDataType));
    pin->reference.SetSilently(nullptr);
    RemoveObject(node);
}
}  // namespace get_vortrack_data_tests
