// The twin override on a stage of the tests' own objects: the projector's name goes to its twin
// as one undo step; without a twin object it says so and changes nothing.
#include "pjlink/PJLinkController.h"
#include "stage/StageTestKit.h"
#include "stage/objects/VProjector.h"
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

// A projector that reported its name and resolution gives both to a twin that has a camera,
// as one undo step; a resolution of which one side is 0 is no resolution and is left alone.
TEST_F(PJLinkTwinTest, OverrideGivesACameraTwinTheProjectorsResolutionInTheSameUndoStep)
{
    auto* twin = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    twin->Name.SetText("Projector 1");
    root->AddActor(twin);
    const glm::ivec2 before = twin->Resolution.Value();
    struct Case
    {
        const char* name;
        int32_t width, height;
        glm::ivec2 resolution;  // the twin's afterwards
        const char* nameAfter;
    };
    const Case cases[] = {
        {"Left wall", 1920, 1200, {1920, 1200}, "Left wall"},
        {"", 1920, 0, before, "Projector 1"},
        {"", 4096, 2160, {4096, 2160}, "Projector 1"},
    };
    for (const Case& c : cases)
    {
        auto p = std::make_shared<PJLinkProjector>();
        p->name = c.name;
        p->resolution[0] = c.width;
        p->resolution[1] = c.height;
        p->twin = static_cast<int32_t>(twin->VXId());
        controller.OverrideTwin(*p);
        EXPECT_EQ(twin->Resolution.Value(), c.resolution) << c.name << " " << c.width << "x" << c.height;
        EXPECT_STREQ(twin->GetName(), c.nameAfter);
        if (twin->Resolution.Value() != before || std::string(c.name) != "")
        {
            ASSERT_TRUE(undo->Undo()) << "one step undoes the override";
            EXPECT_EQ(twin->Resolution.Value(), before);
            EXPECT_STREQ(twin->GetName(), "Projector 1");
        }
    }
    EXPECT_TRUE(log.Has("PJLink", "No data to override for viewport projector \"Projector 1\"")) << log.Text();
    EXPECT_TRUE(log.Has("PJLink", "Viewport projector \"Projector 1\" data overriden by PJLink device \"\"")) << log.Text();
}
