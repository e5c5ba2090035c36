// Stage objects drawing themselves in the viewport's colour pass, in a real headless GL
// context: a thrower's frustum edges follow its "Frustum" flag and its selection, and a
// primitive shows its colour.
#include "stage/objects/ObjectsTestKit.h"

#include "stage/StageViewport.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace objectstest;

namespace
{
class ViewportObjectDrawingTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterThrowerKind();
        viewport = std::make_unique<StageViewport>();
        viewport->Resize(320, 180);
        viewport->LookAt({0.6f, 1.4f, 0.6f}, {0.0f, 1.0f, -0.15f});
    }
    void TearDown() override
    {
        viewport.reset();
        ObjectsTest::TearDown();
    }

    // The picture of one colour pass, top row first, RGBA.
    std::vector<unsigned char> Draw()
    {
        root->UpdateTransforms();
        viewport->DrawFrame();
        const int w = viewport->width, h = viewport->height;
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4), flipped(pixels.size());
        glBindTexture(GL_TEXTURE_2D, viewport->GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(pixels.data() + (h - 1 - y) * row, row, flipped.data() + y * row);
        return flipped;
    }
    // The best score within two pixels of where the world point lands.
    int Best(const std::vector<unsigned char>& picture, const glm::vec3& world,
             const std::function<int(const unsigned char*)>& score)
    {
        glm::vec2 at;
        EXPECT_TRUE(viewport->ProjectToScreen(world, at));
        int best = -1000;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
                if (x < 0 || y < 0 || x >= viewport->width || y >= viewport->height) continue;
                best = std::max(best, score(picture.data() + (static_cast<size_t>(y) * viewport->width + x) * 4));
            }
        return best;
    }

    std::unique_ptr<StageViewport> viewport;
};

int Magenta(const unsigned char* p) { return std::min(p[0], p[2]) - p[1]; }
int SelectionGreen(const unsigned char* p) { return p[1] - p[2]; }
}  // namespace

TEST_F(ViewportObjectDrawingTest, AThrowersFrustumEdgesFollowItsFlagAndItsSelection)
{
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 0.0f), ThrowerShape_Perspective, 2);
    thrower->Color.SetSilently({1.0f, 0.0f, 1.0f});
    root->AddActor(thrower);
    // 80 % of the way from the apex to the upper right corner of the 0.25 m frustum, clear of
    // the thrower's body; the camera looks at that edge from above and to the right.
    const float top = 0.25f * std::tan(thrower->VFov.current * 0.5f * 0.017453292f);
    const float right = top * thrower->GetCameraAspect();
    const glm::vec3 edge = glm::vec3(0.0f, 1.0f, 0.0f) + 0.8f * glm::vec3(right, top, -0.25f);

    EXPECT_GT(Best(Draw(), edge, Magenta), 60) << "the edge in the thrower's colour";
    thrower->Selected = true;
    EXPECT_GT(Best(Draw(), edge, SelectionGreen), 60) << "a selected thrower's edges in the selection colour";
    thrower->Selected = false;
    thrower->Frustum.SetSilently(false);
    EXPECT_LT(Best(Draw(), edge, Magenta), 30) << "no frustum while its flag is off";
}

TEST_F(ViewportObjectDrawingTest, APrimitiveIsDrawnInItsColourUnlessHidden)
{
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, -0.6f), PrimitiveType_Plane);
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->Color.SetSilently({0.0f, 0.0f, 1.0f});
    plane->RenderMode.SetSilently(1);
    root->AddActor(plane);
    plane->UpdateFrame();
    auto blue = [](const unsigned char* p) { return p[2] - std::max(p[0], p[1]); };
    EXPECT_GT(Best(Draw(), glm::vec3(0.0f, 1.0f, -0.6f), blue), 200);
    plane->Hidden.SetSilently(true);
    EXPECT_LT(Best(Draw(), glm::vec3(0.0f, 1.0f, -0.6f), blue), 60);
}
