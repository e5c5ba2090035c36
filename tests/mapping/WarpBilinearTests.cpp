// The bilinear grid warp in a real headless context: mesh sizes, interpolation, resampling,
// the texture sub-rectangle, the private framebuffer, and the blend shading read back.
#include "mapping/warping/WarpBilinear.h"

#include "mapping/WarpTestKit.h"

#include <algorithm>
#include <cmath>

using namespace vxtest;
using namespace warping;

namespace
{
class WarpBilinearTest : public WarpGlTest
{
protected:
    void SetUp() override
    {
        WarpGlTest::SetUp();
        target = MakeTarget(640, 480);
        ASSERT_TRUE(target);
    }
    // Draws the texture through the warp into the cleared 640 × 480 target.
    Pixels8 DrawThrough(Warp& warp, const GlTexture& texture)
    {
        BeginTarget(*target);
        warp.DrawTextured(WarpTexture::Of(texture), WarpArea{0, 0, texture.GetWidth(), texture.GetHeight()});
        return ReadFbo8(*target);
    }
    GlFboRef target;
};

TEST_F(WarpBilinearTest, ANewWarpBuildsTheDocumentedMesh)
{
    auto warp = WarpBilinear::Make();
    warp->ExportPoints(GlRect{0, 0, 1, 1});
    EXPECT_EQ(warp->GetMeshColumns(), 41u);
    EXPECT_EQ(warp->GetMeshRows(), 31u);
    EXPECT_EQ(warp->GetIndices().size(), 7200u);
    EXPECT_FALSE(warp->IsDirty());

    // Content size with the adaptive size off: a request of 120 × 67 cells.
    auto full = WarpBilinear::Make();
    full->SetSize(1920, 1080);
    full->SetAdaptive(false);
    full->ExportPoints(GlRect{0, 0, 1, 1});
    EXPECT_EQ(full->GetMeshColumns(), 121u);
    EXPECT_EQ(full->GetMeshRows(), 68u);
}

TEST_F(WarpBilinearTest, PointsDraggedFarAwayDoNotGrowTheMeshWithoutBound)
{
    auto warp = WarpBilinear::Make();
    warp->SetControlPoint(3, {5000.0f, 5000.0f});
    warp->ExportPoints(GlRect{0, 0, 1, 1});
    EXPECT_EQ(warp->GetMeshColumns(), 1025u);
    EXPECT_EQ(warp->GetMeshRows(), 1025u);
    auto fine = WarpBilinear::Make();
    fine->SetAdaptive(false);
    fine->SetResolution(0);  // taken as one pixel per cell
    fine->SetSize(4000, 300);
    fine->ExportPoints(GlRect{0, 0, 1, 1});
    EXPECT_EQ(fine->GetMeshColumns(), 1025u);
    EXPECT_EQ(fine->GetMeshRows(), 301u);
}

TEST(WarpBilinearFit, SnapsTheMeshToWholeCellsPerControlCell)
{
    struct Case
    {
        size_t n, q, expected;
    };
    for (const Case& c : {Case{4, 40, 40}, Case{4, 41, 43}, Case{3, 2, 3}, Case{2, 40, 41}, Case{2, 30, 31}, Case{4, 42, 43}})
        EXPECT_EQ(WarpBilinear::Fit(c.n, c.q), c.expected) << c.n << " " << c.q;
}

TEST_F(WarpBilinearTest, ExportPointsGivesSixFloatsPerTriangleCorner)
{
    auto warp = WarpBilinear::Make();
    warp->SetMode(WarpMode_Linear);
    const std::vector<float> points = warp->ExportPoints(GlRect{10, 20, 30, 40});
    ASSERT_EQ(points.size(), 7200u * 6);
    // The first corner is vertex 0: the top-left, texture coordinate (0, 1) → (x1, y2).
    EXPECT_FLOAT_EQ(points[0], 0.0f);
    EXPECT_FLOAT_EQ(points[1], 0.0f);
    EXPECT_FLOAT_EQ(points[2], 10.0f);
    EXPECT_FLOAT_EQ(points[3], 40.0f);
    EXPECT_FLOAT_EQ(points[4], 0.0f);
    EXPECT_FLOAT_EQ(points[5], 1.0f);
}

TEST_F(WarpBilinearTest, ARegularGridIsTheIdentityInLinearAndCatmullRomModes)
{
    for (int32_t mode : {WarpMode_Linear, WarpMode_CatmullRom})
    {
        auto warp = WarpBilinear::Make();
        warp->SetNumControlX(3);
        warp->SetNumControlY(4);
        warp->Reset();
        warp->SetMode(mode);
        warp->ExportPoints(GlRect{0, 0, 1, 1});
        const size_t mc = warp->GetMeshColumns(), mr = warp->GetMeshRows();
        for (size_t i = 0; i < mc; i += 3)
            for (size_t j = 0; j < mr; j += 2)
            {
                const glm::vec2 p = warp->GetVertexPositions()[i * mr + j];
                EXPECT_NEAR(p.x, static_cast<float>(i) / static_cast<float>(mc - 1) * 640.0f, 1e-2) << mode;
                EXPECT_NEAR(p.y, static_cast<float>(j) / static_cast<float>(mr - 1) * 480.0f, 1e-2) << mode;
            }
    }
}

TEST_F(WarpBilinearTest, LinearModeFollowsAMovedCornerBilinearly)
{
    auto warp = WarpBilinear::Make();
    warp->SetMode(WarpMode_Linear);
    warp->SetControlPoint(3, {0.5f, 0.75f});  // bottom-right
    warp->ExportPoints(GlRect{0, 0, 1, 1});
    const size_t mc = warp->GetMeshColumns(), mr = warp->GetMeshRows();
    const glm::vec2 p0(0, 0), p1(0, 1), p2(1, 0), p3(0.5f, 0.75f);  // grid order c × rows + r
    for (size_t i : {size_t(0), size_t(10), size_t(25), mc - 1})
        for (size_t j : {size_t(0), size_t(7), mr - 1})
        {
            const float fx = static_cast<float>(i) / static_cast<float>(mc - 1);
            const float fy = static_cast<float>(j) / static_cast<float>(mr - 1);
            const glm::vec2 q = ((1 - fx) * p0 + fx * p2) * (1 - fy) + ((1 - fx) * p1 + fx * p3) * fy;
            const glm::vec2 v = warp->GetVertexPositions()[i * mr + j];
            EXPECT_NEAR(v.x, q.x * 640.0f, 1e-3);
            EXPECT_NEAR(v.y, q.y * 480.0f, 1e-3);
        }
}

TEST_F(WarpBilinearTest, BezierModeRunsAlongTheHandles)
{
    auto warp = WarpBilinear::Make();
    warp->SetMode(WarpMode_Bezier);
    // Pull the top-left point's right handle down: the top edge bulges downwards near it.
    warp->SetHandle(0, 1, {0.25f, 0.2f});
    warp->ExportPoints(GlRect{0, 0, 1, 1});
    const size_t mr = warp->GetMeshRows();
    const size_t mc = warp->GetMeshColumns();
    const glm::vec2 mid = warp->GetVertexPositions()[(mc / 2) * mr + 0];
    // top = Bz(A, A.H1, B.H3, B, ½), bottom and sides as reset; q = ½ (left/right blend + top/bottom blend).
    const glm::vec2 A(0, 0), AH1(0.25f, 0.2f), BH3(0.75f, 0.0f), B(1, 0);
    const glm::vec2 top = 0.125f * A + 0.375f * AH1 + 0.375f * BH3 + 0.125f * B;
    const glm::vec2 left(0.0f, 0.0f), right(1.0f, 0.0f);  // at fy = 0 the sides start at A and B
    const glm::vec2 bottom(0.5f, 1.0f);
    const glm::vec2 q = 0.5f * (0.5f * left + 0.5f * right + 1.0f * top + 0.0f * bottom);
    EXPECT_NEAR(mid.x, q.x * 640.0f, 1e-3);
    EXPECT_NEAR(mid.y, q.y * 480.0f, 1e-3);
    EXPECT_GT(mid.y, 0.0f);
}

TEST(WarpBilinearGrid, ResamplingAStraightRowSpacesThePointsEvenly)
{
    for (int32_t mode : {WarpMode_Linear, WarpMode_CatmullRom})
    {
        WarpBilinear warp;
        warp.Mode = mode;
        warp.SetNumControlX(5);
        ASSERT_EQ(warp.GetNumControlX(), 5u);
        ASSERT_EQ(warp.GetNumControlPoints(), 10u);
        EXPECT_EQ(warp.GetHandles().size(), 40u);
        for (size_t k = 0; k < 5; ++k)
            for (size_t r = 0; r < 2; ++r)
            {
                const glm::vec2 p = warp.GetControlPoint(k * 2 + r);
                EXPECT_NEAR(p.x, static_cast<float>(k) * 0.25f, 2e-3) << mode;
                EXPECT_NEAR(p.y, static_cast<float>(r), 2e-3) << mode;
            }
        // The reset grid keeps its old size.
        EXPECT_EQ(warp.GetResetGrid().size(), 4u);
    }
}

TEST(WarpBilinearGrid, GridSizesBelowTwoCountAsTwoAndOversizedGridsAreRefused)
{
    WarpBilinear warp;
    warp.SetNumControlX(1);
    EXPECT_EQ(warp.GetNumControlX(), 2u);
    warp.SetNumControlX(3000);  // 6000 points
    EXPECT_EQ(warp.GetNumControlX(), 2u);
    EXPECT_EQ(warp.GetNumControlPoints(), 4u);
    warp.SetNumControlY(2560);  // exactly 5120
    EXPECT_EQ(warp.GetNumControlY(), 2560u);
    // Bezier rows are not resampled: their new points stay at the origin.
    WarpBilinear bezier;
    bezier.Mode = WarpMode_Bezier;
    bezier.SetNumControlX(3);
    EXPECT_EQ(bezier.GetControlPoint(5), glm::vec2(0.0f));
}

TEST(WarpBilinearGrid, MirroredLookupContinuesTheGridOutsideIt)
{
    WarpBilinear warp;
    EXPECT_EQ(warp.GetPoint(-1, 0), glm::vec2(-1.0f, 0.0f));
    EXPECT_EQ(warp.GetPoint(2, 1), glm::vec2(2.0f, 1.0f));
    EXPECT_EQ(warp.GetPoint(-1, -1), glm::vec2(-1.0f, -1.0f));
    EXPECT_EQ(warp.GetPoint(0, 3), glm::vec2(0.0f, 3.0f));
    const PointWithHandles p = warp.GetPointWithHandles(5, -2);  // clamped to (1, 0)
    EXPECT_EQ(p.point, glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(p.handles[3], glm::vec2(0.75f, 0.0f));
}

TEST_F(WarpBilinearTest, TheWarpedPictureLandsWhereTheGridSays)
{
    auto texture = QuadrantTexture(64, 48);
    auto warp = WarpBilinear::Make();
    warp->SetMode(WarpMode_Linear);
    Pixels8 identity = DrawThrough(*warp, *texture);
    EXPECT_TRUE(Near(identity.AtTop(160, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(identity.AtTop(480, 120), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(identity.AtTop(160, 360), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(identity.AtTop(480, 360), {255, 255, 255, 255}));

    // Squeeze the grid into the left half: the whole picture shows there, the right half is empty.
    for (size_t i = 0; i < 4; ++i) warp->SetControlPoint(i, warp->GetControlPoint(i) * glm::vec2(0.5f, 1.0f));
    Pixels8 squeezed = DrawThrough(*warp, *texture);
    EXPECT_TRUE(Near(squeezed.AtTop(80, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(squeezed.AtTop(240, 120), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(squeezed.AtTop(240, 360), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(squeezed.AtTop(480, 240), {0, 0, 0, 0}));
}

TEST_F(WarpBilinearTest, TheTextureSubRectangleIsNormalisedExceptForRectangleTextures)
{
    auto warp = WarpBilinear::Make();
    auto texture = QuadrantTexture(1280, 720);
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 1280, 720});
    EXPECT_EQ(warp->GetTextureSubRect(), glm::vec4(0, 0, 1, 1));

    // The same picture as a rectangle texture.
    std::vector<std::uint8_t> pixels(1280u * 720u * 4u, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 255;
    GLuint rect = 0;
    glGenTextures(1, &rect);
    glBindTexture(GL_TEXTURE_RECTANGLE, rect);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture{rect, GL_TEXTURE_RECTANGLE, 1280, 720, false}, WarpArea{0, 0, 1280, 720});
    EXPECT_EQ(warp->GetTextureSubRect(), glm::vec4(0, 0, 1280, 720));
    EXPECT_EQ(warp->GetTextureTarget(), static_cast<unsigned>(GL_TEXTURE_RECTANGLE));
    const Pixels8 p = ReadFbo8(*target);
    EXPECT_TRUE(Near(p.AtTop(320, 240), {255, 0, 0, 255}));
    glDeleteTextures(1, &rect);
}

TEST_F(WarpBilinearTest, AfterReleasingGpuResourcesTheFirstDrawIsEmptyAndTheSecondNormal)
{
    auto texture = SolidTexture(8, 8, {255, 255, 255, 255});
    auto warp = WarpBilinear::Make();
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(320, 240), {255, 255, 255, 255}));
    warp->ReleaseGpuResources();
    EXPECT_FALSE(warp->HasMesh());
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(320, 240), {0, 0, 0, 0}));
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(320, 240), {255, 255, 255, 255}));
}

TEST_F(WarpBilinearTest, ContentDrawnBetweenBeginAndEndShowsUprightThroughTheWarp)
{
    auto warp = WarpBilinear::Make();
    warp->SetMode(WarpMode_Linear);
    for (size_t i = 0; i < 4; ++i) warp->SetControlPoint(i, warp->GetControlPoint(i) * glm::vec2(0.5f, 1.0f));
    BeginTarget(*target);
    warp->Begin();
    ASSERT_TRUE(warp->GetFramebuffer());
    EXPECT_EQ(warp->GetFramebuffer()->GetWidth(), 640);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Red over the top half of the content, in y-down content pixels.
    GlProgramRef plain = warpgl::PlainColourProgram();
    plain->Uniform("uColor", glm::vec4(1, 0, 0, 1));
    DrawTexturedRect(*plain, GlRect{0, 0, 640, 240});
    warp->End();
    const Pixels8 p = ReadFbo8(*target);
    EXPECT_TRUE(Near(p.AtTop(160, 60), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(160, 420), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(p.AtTop(480, 240), {0, 0, 0, 0}));
    // A new size drops the framebuffer; the next Begin makes it at that size.
    warp->SetSize(320, 240);
    EXPECT_FALSE(warp->GetFramebuffer());
}

// ---- blend shading ---------------------------------------------------------------------------
// The ramp of the blend shading for one alpha value.
float Ramp(float a, float luminance, float exponent)
{
    return a < 0.5f ? luminance * std::pow(2.0f * a, exponent)
                    : 1.0f - (1.0f - luminance) * std::pow(2.0f * (1.0f - a), exponent);
}

TEST_F(WarpBilinearTest, SoftEdgesFadeWithLuminanceGammaAndExponent)
{
    struct Case
    {
        const char* name;
        int side;  // 0 left, 1 top, 2 right, 3 bottom
        float width, luminance, gamma, exponent;
    };
    const Case cases[] = {
        {"left linear", 0, 0.25f, 0.5f, 1.0f, 1.0f},
        {"left exponent", 0, 0.25f, 0.5f, 1.0f, 2.0f},
        {"left gamma", 0, 0.25f, 0.5f, 2.0f, 1.0f},
        {"left luminance", 0, 0.25f, 0.25f, 1.0f, 1.0f},
        {"top", 1, 0.5f, 0.5f, 1.0f, 2.0f},
        {"right", 2, 0.25f, 0.5f, 1.8f, 3.0f},
        {"bottom", 3, 0.4f, 0.6f, 1.0f, 1.5f},
    };
    auto texture = SolidTexture(8, 8, {255, 255, 255, 255});
    for (const Case& c : cases)
    {
        auto warp = WarpBilinear::Make();
        warp->SoftEdge = true;
        warp->SetBlendLuminance(c.luminance);
        warp->SetBlendGamma(c.gamma);
        warp->SetBlendExponent(c.exponent);
        const glm::vec4 widths(c.side == 0 ? c.width : 0.0f, c.side == 1 ? c.width : 0.0f, c.side == 2 ? c.width : 0.0f,
                               c.side == 3 ? c.width : 0.0f);
        warp->SetBlendEdges(widths);
        const Pixels8 p = DrawThrough(*warp, *texture);
        // Sample along the ramp: pixels whose distance to the border is a known part of the width.
        for (float part : {0.1f, 0.3f, 0.6f, 0.9f, 1.5f})
        {
            const bool horizontal = c.side == 0 || c.side == 2;
            const float size = horizontal ? 640.0f : 480.0f;
            const int d = static_cast<int>(part * c.width * size);
            const int coord = (c.side == 0 || c.side == 1) ? d : static_cast<int>(size) - 1 - d;
            const int x = horizontal ? coord : 321;
            const int y = horizontal ? 241 : coord;
            // The distance the shader sees at the pixel centre, in mesh coordinates.
            const float centre = (static_cast<float>(d) + 0.5f) / size;
            const float a = std::clamp(centre / c.width, 0.0f, 1.0f);
            const float f = std::clamp(std::pow(Ramp(a, c.luminance, c.exponent), 1.0f / c.gamma), 0.0f, 1.0f);
            const int expected = static_cast<int>(std::lround(f * 255.0f));
            const std::array<int, 4> got = p.AtTop(x, y);
            EXPECT_NEAR(got[0], expected, 3) << c.name << " part " << part;
            EXPECT_EQ(got[3], 255) << c.name;
        }
    }
}

TEST_F(WarpBilinearTest, RectangleTexturesMeasureTheirBordersByTheirOwnCoordinates)
{
    auto rectangle = [](std::uint8_t alpha) {
        std::vector<std::uint8_t> pixels(16u * 16u * 4u, 255);
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = alpha;
        GLuint rect = 0;
        glGenTextures(1, &rect);
        glBindTexture(GL_TEXTURE_RECTANGLE, rect);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return rect;
    };
    GLuint rect = rectangle(255);
    auto warp = WarpBilinear::Make();
    warp->SoftEdge = true;
    warp->SetBlendExponent(1.0f);
    warp->SetBlendEdgeTop(0.5f);
    warp->SetBlendLuminance(0.5f, 0.25f, 0.5f);
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture{rect, GL_TEXTURE_RECTANGLE, 16, 16, false}, WarpArea{0, 0, 16, 16});
    Pixels8 p = ReadFbo8(*target);
    // The rectangle variant takes the top distance as v, which is 1 on the mesh's top row: its
    // "top" band lies along the bottom of the picture, per channel, and the top stays whole.
    const float a = (59.5f / 480.0f) / 0.5f;
    EXPECT_NEAR(p.AtTop(320, 420)[0], std::lround(0.5f * 2 * a * 255), 3);
    EXPECT_NEAR(p.AtTop(320, 420)[1], std::lround(0.25f * 2 * a * 255), 3);
    EXPECT_TRUE(Near(p.AtTop(320, 59), {255, 255, 255, 255}));
    glDeleteTextures(1, &rect);

    // Its edit overlay draws a boundary line in red, green and blue only: a see-through
    // picture keeps its alpha on the line.
    rect = rectangle(128);
    warp = WarpBilinear::Make();
    warp->Transparent = true;
    warp->ShowGrid = true;
    warp->SetBlendEdgeLeft(0.25f);
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture{rect, GL_TEXTURE_RECTANGLE, 16, 16, false}, WarpArea{0, 0, 16, 16});
    p = ReadFbo8(*target);
    int line = -1;
    for (int x = 150; x < 170 && line < 0; ++x)
        if (p.AtTop(x, 240)[0] < 20 && p.AtTop(x, 240)[1] > 235) line = x;
    ASSERT_GE(line, 0) << "no boundary line near u = 0.25";
    EXPECT_EQ(p.AtTop(line, 240)[3], p.AtTop(300, 240)[3]);
    glDeleteTextures(1, &rect);
}

TEST_F(WarpBilinearTest, DefaultEdgesPassTheSourceThroughPremultipliedUnlessTransparent)
{
    auto texture = SolidTexture(8, 8, {200, 100, 50, 128});
    auto warp = WarpBilinear::Make();
    warp->SoftEdge = true;
    const std::array<int, 4> opaque = DrawThrough(*warp, *texture).AtTop(300, 200);
    EXPECT_TRUE(Near(opaque, {100, 50, 25, 255})) << opaque[0] << " " << opaque[3];
    warp->Transparent = true;
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(300, 200), {200, 100, 50, 128}));
}

TEST_F(WarpBilinearTest, TheGammaPatternShowsOnlyWhileEditingWithAPointSelected)
{
    auto texture = SolidTexture(8, 8, {255, 255, 255, 255});
    auto warp = WarpBilinear::Make();
    warp->Editing = true;
    warp->GammaTest = true;
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(300, 200), {255, 255, 255, 255}));
    warp->SelectControlPoint(0);
    const Pixels8 p = DrawThrough(*warp, *texture);
    // In GL window pixels (row 0 at the bottom), at pixel centres.
    auto expect = [](int x, int row) {
        const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(row) + 0.5f;
        const int b = (static_cast<int>(std::floor(fx / 64)) + static_cast<int>(std::floor(fy / 64))) % 2;
        const int r = static_cast<int>(std::fmod(fx + fy, 2.0f));
        const int k = (static_cast<int>(std::floor(fx / 128)) + 2 * static_cast<int>(std::floor(fy / 128))) % 4;
        const glm::vec3 base = k == 0 ? glm::vec3(1, 0, 0) : k == 1 ? glm::vec3(0, 1, 0) : k == 2 ? glm::vec3(0, 0, 1) : glm::vec3(1);
        const glm::vec3 c = b ? static_cast<float>(r) * base : 0.5f * base;
        return std::array<int, 4>{static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                                  static_cast<int>(std::lround(c.b * 255)), 255};
    };
    for (auto [x, row] : {std::pair{300, 200}, {330, 200}, {331, 200}, {200, 140}, {420, 300}, {390, 264}, {100, 300}})
        EXPECT_TRUE(Near(p.At(x, row), expect(x, row))) << x << "," << row;
    warp->DeselectControlPoint();
    EXPECT_TRUE(Near(DrawThrough(*warp, *texture).AtTop(300, 200), {255, 255, 255, 255}));
}

TEST_F(WarpBilinearTest, EditingDrawsTheMeshPointsAndTheControlMarkers)
{
    auto texture = SolidTexture(8, 8, {0, 0, 0, 255});
    auto warp = WarpBilinear::Make();
    warp->Editing = true;
    const Pixels8 p = DrawThrough(*warp, *texture);
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 4u);
    // A marker's centre dot at the top-left control point: the unselected grey times the cyan
    // the mesh points were drawn in; then the middle ring, and the outer ring at the rim.
    EXPECT_TRUE(Near(p.AtTop(1, 1), {0, 102, 102, 255}, 3));
    EXPECT_TRUE(Near(p.AtTop(15, 1), {0, 102, 102, 255}, 3));
    EXPECT_TRUE(Near(p.AtTop(23, 1), {0, 102, 102, 255}, 3));
    EXPECT_TRUE(Near(p.AtTop(30, 1), {0, 0, 0, 255}, 3));
    // Without controls the same warp draws no markers.
    BeginTarget(*target);
    warp->Draw(false);
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 4u);  // unchanged: DrawControlPoints did not run
}
}  // namespace

// The markers of a dense grid are drawn no wider than its spacing, so that neighbouring points
// stay apart (a sparse grid keeps the full radius, above); a marker wholly outside the window
// is not drawn at all.
TEST_F(WarpBilinearTest, DenseGridMarkersFitTheirSpacingAndMarkersOutsideTheWindowAreLeftOut)
{
    auto texture = SolidTexture(8, 8, {0, 0, 0, 255});
    auto warp = WarpBilinear::Make();
    warp->SetNumControlX(33);
    warp->SetNumControlY(33);
    warp->Editing = true;
    const Pixels8 p = DrawThrough(*warp, *texture);
    ASSERT_EQ(warp->GetLastMarkerDrawCount(), 33u * 33u);
    // Spacing 20 x 15 in the 640 x 480 window: markers of radius 7.5. Pixels of a marker's rings
    // (the unselected grey times the cyan) lie no farther from their point than that.
    const float spacingX = 640.0f / 32.0f, spacingY = 480.0f / 32.0f;
    int ringPixels = 0;
    float farthest = 0.0f;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            if (!Near(p.AtTop(x, y), {0, 102, 102, 255}, 3)) continue;
            ++ringPixels;
            const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
            const float nx = std::round(cx / spacingX) * spacingX, ny = std::round(cy / spacingY) * spacingY;
            farthest = std::max(farthest, std::hypot(cx - nx, cy - ny));
        }
    EXPECT_GT(ringPixels, 33 * 33);
    EXPECT_LE(farthest, 0.5f * spacingY + 0.75f);

    // A corner dragged far out of the window takes its marker with it.
    warp->SetControlPoint(0, glm::vec2(-1.0f, -1.0f));
    DrawThrough(*warp, *texture);
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 33u * 33u - 1u);
}
