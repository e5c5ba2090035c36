// Stage objects drawing themselves in the viewport's colour pass, in a real headless GL
// context: a thrower's frustum edges follow its "Frustum" flag and its selection, and a
// primitive shows its colour; a cube or sphere thrower shows its picture on its body.
#include "stage/objects/ObjectsTestKit.h"

#include "stage/StageViewport.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/ObjectHousekeeping.h"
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

// A thrower's picture lands on a primitive at about its own size, and the viewport shows the
// primitive shrunk to wherever it stands, so it reads that picture bilinear: the bake is a
// framebuffer's, whose own filter takes the nearest texel when shrunk, and one-pixel red and
// blue columns seen at about a 2.5th of their size came out as runs of pure red and pure blue
// instead of their mixtures.
TEST_F(ViewportObjectDrawingTest, AThrowersPictureOnAPrimitiveShrunkInTheViewportIsReadBilinear)
{
    viewport->LookAt({0.0f, 1.0f, 3.0f}, {0.0f, 1.0f, 0.0f});
    // A 2 x 2 m plane facing +Z, and a square thrower 2 m in front whose picture just covers it.
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, 0.0f), PrimitiveType_Plane);
    plane->Size.SetSilently({2, 1, 2});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->RenderMode.SetSilently(1);
    root->AddActor(plane);
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->Resolution.SetSilently({256, 256});
    thrower->OnOwnPropertyChanged(PropId_Resolution);
    thrower->VFov.SetSilently(2.0f * glm::degrees(std::atan(0.5f)));
    thrower->OnOwnPropertyChanged(PropId_VFov);
    thrower->Frustum.SetSilently(false);
    ASSERT_TRUE(plane->TryAddObservedObjects({thrower}));
    root->UpdateTransforms();

    std::vector<unsigned char> columns(256u * 256u * 4u, 0);
    for (size_t i = 0; i < columns.size(); i += 4)
    {
        const size_t x = (i / 4) % 256;
        const bool red = x % 2 == 1;
        columns[i] = red ? 255 : 0;
        columns[i + 2] = red ? 0 : 255;
        columns[i + 3] = 255;
    }
    NodeTextureRef picture = NodeTexture::Create(256, 256, GL_RGBA8);
    ASSERT_TRUE(picture);
    glBindTexture(GL_TEXTURE_2D, picture->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, columns.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    thrower->ResetFrameContent();
    thrower->UpdateFrame();
    thrower->RenderTextureToContent(picture);
    plane->ResetFrameContent();
    plane->UpdateFrame();

    // The bake keeps the columns: the plane's texture space is the thrower's picture, texel for
    // texel.
    const NodeTextureRef baked = plane->GetContentTexture();
    ASSERT_TRUE(baked);
    ASSERT_EQ(baked->GetWidth(), 256);
    ASSERT_TRUE(baked->Framebuffer());
    std::vector<unsigned char> bake(256u * 256u * 4u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, baked->Framebuffer()->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, bake.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ASSERT_GT(ShareOfPureColumns(bake, 256, 64, 192, 64, 192), 0.9f) << "the bake is the columns";

    // The plane's middle half, about 2.5 texels to a pixel, above the thrower's body.
    glm::vec2 left, right;
    ASSERT_TRUE(viewport->ProjectToScreen({-0.5f, 1.7f, 0.0f}, left));
    ASSERT_TRUE(viewport->ProjectToScreen({0.5f, 1.7f, 0.0f}, right));
    const std::vector<unsigned char> seen = Draw();
    const int y = static_cast<int>(left.y);
    ASSERT_NO_FATAL_FAILURE(ExpectTheShrunkColumnsReadBilinear(seen, viewport->width, left, right, y - 10, y + 10));
}

// A thrower that encloses its picture (cube, sphere) shows that picture on its own body in the
// viewport, so the operator sees what it throws; the others show their wire body alone. The
// picture here is the edit colour (magenta) the stage update fills into the content; the
// thrower is selected, so its wires are the selection colour.
TEST_F(ViewportObjectDrawingTest, ACubicOrSphericalThrowerShowsItsPictureOnItsBody)
{
    viewport->LookAt({0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f});
    const struct
    {
        int32_t shape;
        bool shown;
        const char* what;
    } cases[] = {
        {ThrowerShape_Cubic, true, "cubic"},
        {ThrowerShape_Spherical, true, "spherical"},
        {ThrowerShape_Perspective, false, "perspective"},
        {ThrowerShape_Ortho, false, "ortho"},
        {ThrowerShape_Cylindrical, false, "cylindrical"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 0.0f), c.shape, 3);
        root->AddActor(thrower);
        thrower->Size.SetSilently(glm::vec3(0.5f));
        thrower->Frustum.SetSilently(false);
        thrower->Color.SetSilently({1.0f, 0.0f, 1.0f});
        thrower->Override.SetSilently(ContentOverride_EditColor);
        // Selected, so that its wires are drawn in the selection colour, not its own.
        thrower->Selected = true;
        const std::vector<unsigned char> picture = Draw();
        // The strongest magenta anywhere in the middle third of the picture.
        int best = -1000;
        const int w = viewport->width, h = viewport->height;
        for (int y = h / 3; y < 2 * h / 3; ++y)
            for (int x = w / 3; x < 2 * w / 3; ++x)
                best = std::max(best, Magenta(picture.data() + (static_cast<size_t>(y) * w + x) * 4));
        if (c.shown)
            EXPECT_GT(best, 150) << "the picture on the body";
        else
            EXPECT_LT(best, 30) << "no picture on the body";
        RemoveObject(thrower);
    }
}
