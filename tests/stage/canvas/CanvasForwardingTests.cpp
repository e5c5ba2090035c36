// Canvas pictures reaching a receiving object, in the headless GL context: two areas of a
// canvas placed on a thrower, one of them turned, show up in the thrower's content where the
// canvas maps put them, and nothing is drawn elsewhere or for a canvas that drew nothing.
#include "stage/canvas/CanvasController.h"

#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>
#include <gtest/gtest.h>

using namespace objectstest;

namespace
{
class CanvasForwardingTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    // A content pixel of the thrower, y counted from the top of its picture.
    static glm::u8vec4 Pixel(VThrower& t, int x, int y)
    {
        GlFboRef fbo = t.CurrentFramebuffer();
        glm::u8vec4 px(0);
        if (!fbo) return px;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(x, fbo->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // One frame as the program steps it: the stage's frame start, the layers drawing into the
    // canvas, the canvas maps' two calls, then the objects' own frame step.
    void Step(VThrower& thrower, VCanvas& canvas, const NodeTextureRef& picture)
    {
        root->BeginFrame();
        if (picture) canvas.RenderTextureToContent(picture);
        controller->Update(true);
        controller->Update(false);
        thrower.UpdateFrame();
    }
};

TEST_F(CanvasForwardingTest, TwoCanvasAreasLandOnTheThrowerWhereMapped)
{
    VCanvas* canvas = AddCanvas("Stage", {64, 36});
    // Left half red, right half green.
    GlFboRef fbo = vxtest::MakeTarget(64, 36);
    vxtest::BeginTarget(*fbo, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    glEnable(GL_SCISSOR_TEST);
    glScissor(32, 0, 32, 36);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const NodeTextureRef picture = NodeTexture::OfFramebuffer(fbo);
    InputContentArea* left = canvas->SourceEntry->AddAreaAt({0, 0}, {32, 36});
    InputContentArea* right = canvas->SourceEntry->AddAreaAt({32, 0}, {32, 36});

    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently({320, 180});
    root->AddActor(thrower);
    ASSERT_NE(thrower->ContentSources, nullptr);
    OutputContentArea* a = thrower->ContentSources->CreateOutputArea(left, {0, 0}, false);
    a->UlDock.SetSilently({10, 20});
    thrower->ContentSources->AddArea(a);
    OutputContentArea* b = thrower->ContentSources->CreateOutputArea(right, {0, 0}, false);
    b->UlDock.SetSilently({200, 100});
    b->Rot.SetSilently(90.0f);  // the picture turned inside the area's own 32 x 36 rectangle
    thrower->ContentSources->AddArea(b);

    // The first frame makes the thrower's content target; from the second the areas arrive.
    Step(*thrower, *canvas, picture);
    Step(*thrower, *canvas, picture);
    EXPECT_EQ(thrower->ContentState, ContentState_Nodes);
    const struct
    {
        int x, y;
        glm::u8vec4 colour;
    } cases[] = {
        {26, 38, {255, 0, 0, 255}},    // inside the left area
        {218, 116, {0, 255, 0, 255}},  // inside the turned right area
        {230, 134, {0, 255, 0, 255}},  // near its far corner
        {5, 5, {0, 0, 0, 0}},          // nothing mapped here
        {234, 120, {0, 0, 0, 0}},      // right of the turned area
        {215, 138, {0, 0, 0, 0}},      // below it
    };
    for (const auto& c : cases) EXPECT_EQ(Pixel(*thrower, c.x, c.y), c.colour) << c.x << ", " << c.y;

    // A frame in which nothing drew into the canvas hands the thrower nothing.
    Step(*thrower, *canvas, nullptr);
    EXPECT_EQ(thrower->ContentState, ContentState_Canvas);
    EXPECT_EQ(Pixel(*thrower, 26, 38), glm::u8vec4(0, 0, 0, 0));
}
}  // namespace
