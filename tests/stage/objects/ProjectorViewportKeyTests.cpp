// The stage viewport keeps its picture while a stage of projectors and plain primitives stays
// as it was, and draws again in the frame anything it shows changes: a projector's place,
// colour, selection or frustum, a primitive's place or look, or an object on the stage that
// cannot say what its picture is drawn from (a thrower, a surface a thrower throws onto).
#include "stage/objects/ProjectorTestKit.h"

#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportSettings.h"
#include "support/HelperSphereRadiusGuard.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VThrower.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"

#include <epoxy/gl.h>

#include <functional>
#include <vector>

using namespace projectortest;

namespace
{
class ProjectorViewportKey : public ProjectorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectorFixture::SetUp());
        RegisterThrowerKind();
        viewport = std::make_unique<StageViewport>();
        viewport->Resize(320, 180);
        viewport->LookAt({1.5f, 1.5f, 3.0f}, {0.0f, 1.0f, 0.0f});
    }
    void TearDown() override
    {
        viewport.reset();
        ProjectorFixture::TearDown();
    }

    struct Frame
    {
        bool drawn;
        std::vector<unsigned char> pixels;
    };
    // One colour pass: whether it drew into the picture, and the picture.
    Frame Draw()
    {
        root->UpdateTransforms();
        const GlFbo* picture = GlFbo::FindByColourTexture(viewport->GetImageTexture());
        const uint64_t before = picture ? picture->Generation() : 0;
        viewport->DrawFrame();
        picture = GlFbo::FindByColourTexture(viewport->GetImageTexture());
        Frame frame{!picture || picture->Generation() != before, {}};
        frame.pixels.resize(static_cast<size_t>(viewport->width) * viewport->height * 4);
        glBindTexture(GL_TEXTURE_2D, viewport->GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        return frame;
    }

    std::unique_ptr<StageViewport> viewport;
};
}  // namespace

TEST_F(ProjectorViewportKey, AStillStageOfAProjectorIsNotDrawnAgainAndEachChangeIsDrawnAtOnce)
{
    VProjector* projector = AddProjector(glm::vec3(0.0f, 1.0f, 0.0f));
    projector->UpdateFrame();
    ASSERT_TRUE(Draw().drawn);
    const Frame first = Draw();  // the floor's buffers were made by the first
    const Frame still = Draw();
    EXPECT_FALSE(still.drawn);
    EXPECT_TRUE(still.pixels == first.pixels);

    // Each change draws in the frame it is made, and the frame after keeps it.
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"moved", [&] { projector->Position.SetSilently(glm::vec3(0.3f, 1.0f, 0.0f)); }},
        {"coloured", [&] { projector->Color.SetSilently(glm::vec3(1.0f, 0.0f, 1.0f)); }},
        {"selected", [&] { projector->Selected = true; }},
        {"frustum off", [&] { projector->Frustum.SetSilently(false); }},
        {"hidden", [&] { projector->Hidden.SetSilently(true); }},
        {"the camera moved", [&] { viewport->LookAt({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}); }},
    };
    std::vector<unsigned char> last = still.pixels;
    for (const Change& change : changes)
    {
        change.make();
        const Frame changed = Draw();
        EXPECT_TRUE(changed.drawn) << change.what;
        EXPECT_TRUE(changed.pixels != last) << change.what;
        EXPECT_FALSE(Draw().drawn) << change.what;
        last = changed.pixels;
    }
}

TEST_F(ProjectorViewportKey, APlainPrimitiveKeepsThePictureAndAThrowerOrItsSurfaceDrawEveryFrame)
{
    AddProjector(glm::vec3(0.0f, 1.0f, 0.0f))->UpdateFrame();
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, -0.6f), PrimitiveType_Plane);
    root->AddActor(plane);
    plane->UpdateFrame();
    ASSERT_TRUE(Draw().drawn);
    Draw();
    const Frame still = Draw();
    EXPECT_FALSE(still.drawn);
    plane->Color.SetSilently(glm::vec3(0.0f, 0.0f, 1.0f));
    const Frame blue = Draw();
    EXPECT_TRUE(blue.drawn);
    EXPECT_TRUE(blue.pixels != still.pixels);
    EXPECT_FALSE(Draw().drawn);
    plane->Position.SetSilently(glm::vec3(0.2f, 1.0f, -0.6f));
    EXPECT_TRUE(Draw().drawn);
    EXPECT_FALSE(Draw().drawn);

    // A surface a thrower throws onto is drawn every frame, and so is a thrower on the stage.
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 1.0f), ThrowerShape_Perspective, 2);
    plane->ObservedObjects.items.push_back(thrower);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Draw().drawn) << "the surface, frame " << frame;
    plane->ObservedObjects.items.pop_back();
    Draw();
    ASSERT_FALSE(Draw().drawn);
    root->AddActor(thrower);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Draw().drawn) << "the thrower, frame " << frame;
}

// The helper spheres of a surface's tracker-follow points are part of the picture: showing or
// hiding them, moving a point and a new helper sphere radius each draw at once.
TEST_F(ProjectorViewportKey, ATrackerFollowPointsSpheresAreDrawnAgainWhenTheyChange)
{
    const vxtest::HelperSphereRadiusGuard radius(150);
    AddProjector(glm::vec3(0.0f, 1.0f, 0.0f))->UpdateFrame();
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, -0.6f), PrimitiveType_Plane);
    root->AddActor(plane);
    root->UpdateTransforms();
    ZovAdaruPoint* point = plane->AddZovAdaruPoint(glm::vec3(0.0f, 1.0f, -0.6f));
    ASSERT_NE(point, nullptr);
    plane->TrackFolRender.SetSilently(true);
    plane->UpdateActor();
    ASSERT_TRUE(Draw().drawn);
    Draw();
    const Frame shown = Draw();
    ASSERT_FALSE(shown.drawn);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"spheres hidden", [&] { plane->TrackFolRender.SetSilently(false); }},
        {"spheres shown", [&] { plane->TrackFolRender.SetSilently(true); }},
        {"point moved",
         [&] {
             point->Pos.SetSilently(point->Pos.current + glm::vec3(0.3f, 0.0f, 0.0f));
             point->Changed = true;
             plane->UpdateActor();
         }},
        {"radius", [&] {
             HelperSphereRadius() = 60;
             GetObjectsWindow().BuildHelperSphere();
         }},
    };
    std::vector<unsigned char> last = shown.pixels;
    for (const Change& change : changes)
    {
        change.make();
        const Frame changed = Draw();
        EXPECT_TRUE(changed.drawn) << change.what;
        EXPECT_TRUE(changed.pixels != last) << change.what;
        EXPECT_FALSE(Draw().drawn) << change.what;
        last = changed.pixels;
    }
}

// In a virtual calibration run a primitive shows the projectors' light on black, picture by
// picture: the viewport draws it every frame of the run, and its own colour again when the run
// ends.
TEST_F(ProjectorViewportKey, APrimitiveInACalibrationRunIsDrawnEveryFrameAndInItsColourAfterIt)
{
    VProjector* projector = AddProjector(glm::vec3(0.0f, 1.0f, 0.0f));
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, -0.6f), PrimitiveType_Plane);
    plane->Color.SetSilently(glm::vec3(1.0f, 1.0f, 0.0f));
    root->AddActor(plane);
    root->UpdateTransforms();
    ASSERT_TRUE(projector->TryAddObservedObjects({plane}));
    projector->UpdateFrame();
    plane->UpdateFrame();
    ASSERT_TRUE(Draw().drawn);
    Draw();
    const Frame before = Draw();
    ASSERT_FALSE(before.drawn);

    ASSERT_TRUE(plane->SetCalibrationRendering(true));
    const Frame during = Draw();
    EXPECT_TRUE(during.drawn) << "the run's first frame";
    EXPECT_TRUE(during.pixels != before.pixels) << "the primitive is black under the projectors' light";
    for (int frame = 0; frame < 2; ++frame) EXPECT_TRUE(Draw().drawn) << "the run, frame " << frame;

    plane->SetCalibrationRendering(false);
    const Frame after = Draw();
    EXPECT_TRUE(after.drawn) << "the frame after the run";
    EXPECT_TRUE(after.pixels == before.pixels) << "the primitive in its colour again";
}
