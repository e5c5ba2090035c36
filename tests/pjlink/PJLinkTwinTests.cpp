// The twin override on a stage of the tests' own objects: the projector's name goes to its twin
// as one undo step; without a twin object it says so and changes nothing.
#include "pjlink/PJLinkController.h"
#include "stage/StageTestKit.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

using stagetest::StageTest;

namespace
{
class PJLinkTwinTest : public StageTest
{
protected:
    CapturedLog log;
    PJLinkController controller;
};
}  // namespace

TEST_F(PJLinkTwinTest, OverrideNamesTheTwinAsOneUndoStep)
{
    ViewportActor* stageProjector = Add(4, glm::vec3(0.0f), "Projector 1");
    Add(3, glm::vec3(1.0f), "Thrower 1");
    auto p = std::make_shared<PJLinkProjector>();
    p->name = "Left wall";
    p->twin = static_cast<int32_t>(stageProjector->VXId());
    controller.AddProjector(p);
    EXPECT_TRUE(controller.HasTwin(stageProjector->VXId()));

    controller.OverrideTwin(*p);
    EXPECT_STREQ(stageProjector->GetName(), "Left wall");
    EXPECT_TRUE(log.Has("PJLink", "Viewport projector \"Projector 1\" data overriden by PJLink device \"Left wall\""))
        << log.Text();
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(stageProjector->GetName(), "Projector 1");

    p->name.clear();
    controller.OverrideTwin(*p);
    EXPECT_TRUE(log.Has("PJLink", "No data to override for viewport projector \"Projector 1\"")) << log.Text();

    p->twin = 99999;
    controller.OverrideTwin(*p);
    EXPECT_TRUE(log.Has("PJLink", "Viewport object does not exist.")) << log.Text();
}
