// The perspective warps: the homography, textured draws read back, the edit outline, and the
// perspective with a grid inside it (corner pairing, projection, raw values, mouse editing).
#include "mapping/warping/WarpPerspective.h"
#include "mapping/warping/WarpShaders.h"

#include "mapping/WarpTestKit.h"

#include <cmath>
#include <glm/common.hpp>
#include <string>

using namespace vxtest;
using namespace warping;

namespace
{
glm::vec2 Apply(const glm::mat4& m, glm::vec2 p)
{
    glm::vec4 q = m * glm::vec4(p, 0.0f, 1.0f);
    return glm::vec2(q) / q.w;
}

TEST(WarpPerspectiveTransform, AfterResetTheTransformIsTheIdentity)
{
    auto warp = MakeWarpPerspective();
    const glm::mat4 m = warp->GetTransform();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-5) << c << r;
    const glm::vec2 p = Apply(m, {123, 456});
    EXPECT_NEAR(p.x, 123, 1e-3);
    EXPECT_NEAR(p.y, 456, 1e-3);
    EXPECT_TRUE(warp->ExportPoints(GlRect{0, 0, 1, 1}).empty());
}

TEST(WarpPerspectiveTransform, AMovedCornerMapsItsContentCorner)
{
    auto warp = MakeWarpPerspective();
    warp->SetControlPoint(1, {0.9f, 0.1f});
    const glm::mat4& m = warp->GetTransform();
    const glm::vec2 p = Apply(m, {640, 0});
    EXPECT_NEAR(p.x, 576, 1e-2);
    EXPECT_NEAR(p.y, 48, 1e-2);
    EXPECT_EQ(warp->GetDestinationCorners()[1], glm::vec2(576, 48));
    // The inverse takes it back.
    const glm::vec2 back = Apply(warp->GetInverseTransform(), p);
    EXPECT_NEAR(back.x, 640, 1e-2);
    EXPECT_NEAR(back.y, 0, 1e-2);
    // A general quadrilateral: every corner lands where its point says.
    warp->SetControlPoint(0, {0.1f, 0.2f});
    warp->SetControlPoint(2, {0.7f, 0.95f});
    warp->SetControlPoint(3, {0.05f, 0.8f});
    const glm::vec2 src[4] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    for (int i = 0; i < 4; ++i)
    {
        const glm::vec2 q = Apply(warp->GetTransform(), src[i]);
        EXPECT_NEAR(q.x, warp->GetControlPoint(i).x * 640, 1e-2) << i;
        EXPECT_NEAR(q.y, warp->GetControlPoint(i).y * 480, 1e-2) << i;
    }
}

TEST(WarpPerspectiveTransform, WithTheWarpOffTheContentFillsTheWindow)
{
    auto warp = MakeWarpPerspective();
    warp->SetControlPoint(2, {0.5f, 0.5f});
    warp->WarpEnabled = false;
    warp->Resize(glm::ivec2(1280, 960));
    const glm::vec2 p = Apply(warp->GetTransform(), {640, 480});
    EXPECT_NEAR(p.x, 1280, 1e-2);
    EXPECT_NEAR(p.y, 960, 1e-2);
}

TEST(WarpPerspectiveTransform, DegenerateCornersGiveAMatrixWithoutFailing)
{
    const std::array<glm::vec2, 4> src{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
    const std::array<glm::vec2, 4> dst{glm::vec2(0, 0), glm::vec2(0, 0), glm::vec2(0, 0), glm::vec2(0, 0)};
    const glm::mat4 m = GetPerspectiveTransform(src, dst);
    EXPECT_EQ(m[2], glm::vec4(0, 0, 1, 0));
}

class WarpPerspectiveTest : public WarpGlTest
{
protected:
    void SetUp() override
    {
        WarpGlTest::SetUp();
        target = MakeTarget(640, 480);
        ASSERT_TRUE(target);
    }
    GlFboRef target;
};

TEST_F(WarpPerspectiveTest, TheTextureFillsTheQuadrilateralUpright)
{
    auto texture = QuadrantTexture(64, 48);
    auto warp = MakeWarpPerspective();
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48});
    Pixels8 p = ReadFbo8(*target);
    EXPECT_TRUE(Near(p.AtTop(160, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(480, 120), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(160, 360), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(p.AtTop(480, 360), {255, 255, 255, 255}));

    // Corners pulled in: content points land through the homography.
    warp->SetControlPoint(0, {0.25f, 0.0f});
    warp->SetControlPoint(1, {0.75f, 0.0f});
    warp->SetControlPoint(2, {1.0f, 1.0f});
    warp->SetControlPoint(3, {0.0f, 1.0f});
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48});
    p = ReadFbo8(*target);
    const glm::mat4& m = warp->GetTransform();
    struct Probe
    {
        glm::vec2 content;
        std::array<int, 4> colour;
    };
    for (const Probe& probe : {Probe{{100, 100}, {255, 0, 0, 255}}, Probe{{540, 100}, {0, 255, 0, 255}},
                               Probe{{100, 400}, {0, 0, 255, 255}}, Probe{{540, 400}, {255, 255, 255, 255}}})
    {
        const glm::vec2 w = Apply(m, probe.content);
        EXPECT_TRUE(Near(p.AtTop(static_cast<int>(w.x), static_cast<int>(w.y)), probe.colour)) << w.x << "," << w.y;
    }
    // Above the narrowed top edge, outside the quadrilateral, nothing is drawn.
    EXPECT_TRUE(Near(p.AtTop(40, 10), {0, 0, 0, 0}));
}

TEST_F(WarpPerspectiveTest, AClippedDestinationShowsTheMatchingPartOfTheSource)
{
    auto texture = QuadrantTexture(64, 48);
    auto warp = MakeWarpPerspective();
    BeginTarget(*target);
    // Twice the content width: the clip keeps the left half of the source over the whole content.
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48}, GlRect{0, 0, 1280, 480});
    const Pixels8 p = ReadFbo8(*target);
    EXPECT_TRUE(Near(p.AtTop(600, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(600, 400), {0, 0, 255, 255}));
    const GlRect coords = warp->GetLastTexCoords();
    EXPECT_FLOAT_EQ(coords.x2, 0.5f);
}

TEST_F(WarpPerspectiveTest, PerspectiveBlendEdgesAlwaysApplyAndFadePerChannel)
{
    auto texture = vxtest::SolidTexture(8, 8, {255, 255, 255, 255});
    auto warp = MakeWarpPerspective();
    warp->SetBlendEdgeTop(0.5f);
    warp->SetBlendLuminance(0.5f, 0.25f, 0.5f);
    warp->SetBlendGamma(1.0f, 1.0f, 2.0f);
    warp->SetBlendExponent(1.0f);
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 8, 8});
    const Pixels8 p = ReadFbo8(*target);
    // y = 59 from the top: v = 59.5 / 480, a = v / 0.5 ≈ 0.248 → blend = L × 2a.
    const float a = (59.5f / 480.0f) / 0.5f;
    const int r = static_cast<int>(std::lround(0.5f * 2 * a * 255));
    const int g = static_cast<int>(std::lround(0.25f * 2 * a * 255));
    const int b = static_cast<int>(std::lround(std::sqrt(0.5f * 2 * a) * 255));
    EXPECT_TRUE(Near(p.AtTop(320, 59), {r, g, b, 255}, 3));
    EXPECT_TRUE(Near(p.AtTop(320, 400), {255, 255, 255, 255}));
}

TEST_F(WarpPerspectiveTest, ATransparentSourceCarriesTheRampInItsAlphaWithoutDividingByZero)
{
    auto texture = vxtest::SolidTexture(8, 8, {100, 100, 100, 200});
    auto warp = MakeWarpPerspective();
    warp->Transparent = true;
    warp->SetBlendEdgeLeft(0.5f);
    warp->SetBlendLuminance(0.5f);
    warp->SetBlendExponent(1.0f);
    auto floatTarget = MakeTarget(640, 480, GL_RGBA32F);
    BeginTarget(*floatTarget);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 8, 8});
    const std::vector<glm::vec4> px = ReadFboFloat(*floatTarget);
    // Column 0's centre: u = 0.5 / 640, a tiny ramp; alpha scales down, colour stays finite.
    const glm::vec4 edge = px[240 * 640 + 0];
    EXPECT_TRUE(std::isfinite(edge.r));
    EXPECT_LT(edge.a, 0.01f);
    // Past the ramp the source passes through.
    const glm::vec4 inside = px[240 * 640 + 500];
    EXPECT_NEAR(inside.r, 100.0f / 255.0f, 1e-2);
    EXPECT_NEAR(inside.a, 200.0f / 255.0f, 1e-2);
}

TEST_F(WarpPerspectiveTest, TheEditOutlineIsDrawnOnlyWhileEditing)
{
    auto warp = MakeWarpPerspective();
    BeginTarget(*target);
    warp->Draw(true);
    EXPECT_TRUE(Near(ReadFbo8(*target).AtTop(320, 240), {0, 0, 0, 0}));
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 0u);

    warp->Editing = true;
    BeginTarget(*target);
    warp->Draw(true);
    // The diagonals cross in the middle; no point is selected, so no markers.
    const Pixels8 p = ReadFbo8(*target);
    int lit = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) lit += p.AtTop(320 + dx, 240 + dy)[0] > 200;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 0u);
    warp->SelectControlPoint(2);
    warp->Draw(true);
    EXPECT_EQ(warp->GetLastMarkerDrawCount(), 4u);
}

// A helper size below 1 (a file's, a typed one) still shows the corner markers, which sit on
// the window's edges, at the smallest size.
TEST_F(WarpPerspectiveTest, AHelperSizeBelowOneStillDrawsTheCornerMarkers)
{
    auto warp = MakeWarpPerspective();
    warp->Editing = true;
    warp->SelectControlPoint(2);
    for (int32_t size : {-16, 0})
    {
        SCOPED_TRACE(size);
        warp->MarkerRadius = size;
        warp->ReleaseControlPointBatch();
        BeginTarget(*target);
        warp->Draw(true);
        EXPECT_EQ(warp->GetLastMarkerDrawCount(), 4u);
    }
}

// ---- the perspective with a grid inside it -----------------------------------------------------
TEST(WarpPerspectiveBilinearPoints, CornerIndicesAddressTheInnerCorners)
{
    auto warp = MakeWarpPerspectiveBilinear();
    warp->SetNumControlX(3);
    warp->SetNumControlY(3);
    warp->Reset();
    struct Case
    {
        size_t index;
        int corner;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{6, 2}, Case{8, 3}, Case{4, -1}, Case{1, -1}, Case{9, -1}})
        EXPECT_EQ(warp->CornerOf(c.index), c.corner) << c.index;
    // Index 6 (top-right of the grid) shows inner corner 2, the bottom-right.
    EXPECT_EQ(warp->GetControlPoint(6), glm::vec2(1, 1));
    EXPECT_EQ(warp->GetControlPoint(2), glm::vec2(1, 0));
    const glm::vec2 centre = warp->GetControlPoint(4);
    const glm::vec2 projected = warp->Project({0.5f, 0.5f});
    EXPECT_NEAR(centre.x, projected.x, 1e-5);
    EXPECT_NEAR(centre.y, projected.y, 1e-5);
    EXPECT_TRUE(warp->ExportPoints(GlRect{0, 0, 1, 1}).empty());
}

TEST(WarpPerspectiveBilinearPoints, GridPointsRoundTripThroughTheInnerPerspective)
{
    auto warp = MakeWarpPerspectiveBilinear();
    warp->SetNumControlX(3);
    warp->SetNumControlY(3);
    warp->Reset();
    warp->SetControlPoint(6, {0.8f, 0.9f});  // inner corner 2
    EXPECT_EQ(warp->GetInner()->GetControlPoint(2), glm::vec2(0.8f, 0.9f));
    EXPECT_TRUE(warp->GetInner()->IsDirty());
    warp->GetInner()->GetTransform();
    warp->SetControlPoint(4, {0.4f, 0.45f});
    const glm::vec2 back = warp->GetControlPoint(4);
    EXPECT_NEAR(back.x, 0.4f, 1e-4);
    EXPECT_NEAR(back.y, 0.45f, 1e-4);
    EXPECT_TRUE(warp->IsDirty());
    // The raw value is the content-normalised point; setting it raw stores it as it is.
    const glm::vec2 raw = warp->GetControlPointRaw(4);
    EXPECT_NEAR(raw.x, warp->Unproject({0.4f, 0.45f}).x, 1e-5);
    warp->SetControlPointRaw(4, {0.5f, 0.5f});
    EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.5f, 0.5f));
    warp->SetControlPointRaw(8, {0.1f, 0.9f});
    EXPECT_EQ(warp->GetInner()->GetControlPoint(3), glm::vec2(0.1f, 0.9f));
    EXPECT_EQ(warp->GetControlPointRaw(8), glm::vec2(0.1f, 0.9f));
    EXPECT_EQ(warp->GetControlPointRaw(42), glm::vec2(0.0f));
    warp->SetControlPointRaw(42, {1, 1});  // ignored
    // A move of a grid point goes through its displayed position.
    const glm::vec2 before = warp->GetControlPoint(4);
    warp->MoveControlPoint(4, {0.01f, 0.0f});
    EXPECT_NEAR(warp->GetControlPoint(4).x, before.x + 0.01f, 1e-4);
    EXPECT_NEAR(warp->GetControlPoint(4).y, before.y, 1e-4);
}

TEST(WarpPerspectiveBilinearPoints, SelectionAndMouseDragsReachTheInnerForCorners)
{
    auto warp = MakeWarpPerspectiveBilinear();
    warp->SetNumControlX(3);
    warp->SetNumControlY(3);
    warp->Reset();
    warp->SelectControlPoint(8);
    EXPECT_EQ(warp->GetInner()->GetSelectedControlPoint(), 3u);
    warp->SelectControlPoint(4);
    EXPECT_EQ(warp->GetInner()->GetSelectedControlPoint(), Warp::kNoPoint);
    warp->DeselectControlPoint();
    EXPECT_EQ(warp->GetSelectedControlPoint(), Warp::kNoPoint);

    // Index 8 shows inner corner 3, the bottom-left: the mouse there picks both.
    warp->Editing = true;
    warp->GetInner()->Editing = true;
    WarpMouseEvent move{5, 475, false};
    EXPECT_EQ(warp->MouseMove(move), 8u);
    EXPECT_EQ(warp->GetInner()->GetSelectedControlPoint(), 3u);
    WarpMouseEvent down{5, 475, false};
    warp->MouseDown(down);
    EXPECT_TRUE(down.handled);
    WarpMouseEvent drag{55, 445, false};
    warp->MouseDrag(drag);
    EXPECT_TRUE(drag.handled);
    EXPECT_NEAR(warp->GetControlPoint(8).x, 50.0f / 640.0f, 1e-6);
    EXPECT_NEAR(warp->GetControlPoint(8).y, 450.0f / 480.0f, 1e-6);

    // A grid point is dragged on the warp itself, through its displayed position.
    WarpMouseEvent nearCentre{322, 238, false};
    EXPECT_EQ(warp->MouseMove(nearCentre), 4u);
    const glm::vec2 start = glm::trunc(warp->GetControlPoint(4) * glm::vec2(640, 480));
    warp->MouseDown(nearCentre);
    WarpMouseEvent gridDrag{352, 258, false};
    warp->MouseDrag(gridDrag);
    const glm::vec2 shown = warp->GetControlPoint(4);
    EXPECT_NEAR(shown.x * 640.0f, start.x + 30.0f, 0.05f);
    EXPECT_NEAR(shown.y * 480.0f, start.y + 20.0f, 0.05f);
}

TEST(WarpPerspectiveBilinearPoints, SetSizeReachesTheInnerPerspective)
{
    auto warp = MakeWarpPerspectiveBilinear();
    EXPECT_TRUE(warp->SetSize(1280, 720));
    EXPECT_EQ(warp->GetInner()->GetContentSize(), glm::vec2(1280, 720));
    EXPECT_FALSE(warp->SetSize(1280, 720));
}

TEST_F(WarpPerspectiveTest, TheGridDrawsInsideThePerspective)
{
    auto texture = QuadrantTexture(64, 48);
    auto warp = MakeWarpPerspectiveBilinear();
    warp->SetMode(WarpMode_Linear);
    // The inner perspective squeezes everything into the right half.
    warp->GetInner()->SetControlPoint(0, {0.5f, 0.0f});
    warp->GetInner()->SetControlPoint(3, {0.5f, 1.0f});
    BeginTarget(*target);
    warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48});
    const Pixels8 p = ReadFbo8(*target);
    EXPECT_TRUE(Near(p.AtTop(100, 240), {0, 0, 0, 0}));
    EXPECT_TRUE(Near(p.AtTop(400, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(560, 120), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(p.AtTop(560, 360), {255, 255, 255, 255}));
}

// With warping off neither the grid nor the four corners shape the picture: it fills the
// window, whatever the corners hold, and the corners come back when warping is on again.
TEST_F(WarpPerspectiveTest, WithWarpingOffTheCornersLeaveThePictureWhole)
{
    auto texture = QuadrantTexture(64, 48);
    auto warp = MakeWarpPerspectiveBilinear();
    warp->SetMode(WarpMode_Linear);
    warp->SetControlPoint(0, {0.5f, 0.0f});  // inner corner 0
    warp->SetControlPoint(3, {0.5f, 1.0f});  // index columns x rows - 1: inner corner 3
    for (const bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled ? "warping on" : "warping off");
        warp->WarpEnabled = enabled;
        warp->SetDirty();
        BeginTarget(*target);
        warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48});
        const Pixels8 p = ReadFbo8(*target);
        EXPECT_TRUE(Near(p.AtTop(100, 120), enabled ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_TRUE(Near(p.AtTop(400, 120), enabled ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 255, 0, 255}));
        // The content's upper-left corner: at the moved corner, or at the window's.
        const glm::vec2 origin = Apply(warp->GetInner()->GetTransform(), {0.0f, 0.0f});
        EXPECT_NEAR(origin.x, enabled ? 320.0f : 0.0f, 1e-2);
        EXPECT_EQ(warp->GetControlPoint(0), glm::vec2(0.5f, 0.0f)) << "the corner is kept";
    }
}
}  // namespace

namespace
{
// Colour and alpha both vary across the picture, so that premultiplying and dividing show.
GlTextureRef RampTexture(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(255 * x / (width - 1));
            p[1] = static_cast<std::uint8_t>(255 * y / (height - 1));
            p[2] = static_cast<std::uint8_t>((37 * x + 11 * y) % 256);
            p[3] = static_cast<std::uint8_t>(64 + 191 * (x + y) / (width + height - 2));
        }
    return GlTexture::Create2D(width, height, pixels.data());
}
}  // namespace

// A draw takes a program without the parts it does not use; its picture is the full program's,
// value for value, on a float target.
TEST_F(WarpPerspectiveTest, AReducedProgramDrawsExactlyWhatTheFullProgramDraws)
{
    struct Case
    {
        const char* name;
        bool transparent;
        glm::vec4 edges;  // left, top, right, bottom widths
        glm::vec3 luminance;
        glm::vec3 gamma;
        float exponent;
        unsigned expected;  // WarpBranch bits of the draw
    };
    const Case cases[] = {
        {"no edges, opaque", false, glm::vec4(0.0f), glm::vec3(0.5f), glm::vec3(1.0f), 2.0f, 0u},
        {"no edges, transparent", true, glm::vec4(0.0f), glm::vec3(0.5f), glm::vec3(1.0f), 2.0f, 0u},
        {"no edges, other ramp", false, glm::vec4(0.0f), glm::vec3(0.2f, 0.7f, 0.4f), glm::vec3(2.2f, 1.8f, 0.6f), 3.5f,
         0u},
        {"no edges, zero gamma", false, glm::vec4(0.0f), glm::vec3(0.5f), glm::vec3(1.0f, 0.0f, 1.0f), 2.0f,
         WarpBranch_SoftEdges},
        {"left edge, opaque", false, glm::vec4(0.1f, 0.0f, 0.0f, 0.0f), glm::vec3(0.5f), glm::vec3(1.0f), 2.0f,
         WarpBranch_SoftEdges},
        {"all edges, transparent", true, glm::vec4(0.2f, 0.1f, 0.3f, 0.25f), glm::vec3(0.3f, 0.5f, 0.8f),
         glm::vec3(1.0f, 2.0f, 0.5f), 1.5f, WarpBranch_SoftEdges},
        {"right and bottom edges", false, glm::vec4(0.0f, 0.0f, 0.15f, 0.4f), glm::vec3(0.5f), glm::vec3(1.0f), 2.0f,
         WarpBranch_SoftEdges},
        {"edges meeting in the middle", false, glm::vec4(0.5f, 0.0f, 0.5f, 0.0f), glm::vec3(0.5f), glm::vec3(1.0f),
         2.0f, WarpBranch_SoftEdges},
    };
    auto texture = RampTexture(64, 48);
    auto floatTarget = MakeTarget(320, 240, GL_RGBA32F);
    ASSERT_TRUE(floatTarget);
    // Upright corners draw the plain middle and the edges apart (here with the picture just
    // filling the target); moved corners draw whole (a picture larger than the target).
    for (const bool moved : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (moved ? ", moved corners" : ", upright"));
        auto warp = MakeWarpPerspective();
        warp->Transparent = c.transparent;
        warp->SetBlendEdges(c.edges.x, c.edges.y, c.edges.z, c.edges.w);
        warp->SetBlendLuminance(c.luminance.r, c.luminance.g, c.luminance.b);
        warp->SetBlendGamma(c.gamma.r, c.gamma.g, c.gamma.b);
        warp->SetBlendExponent(c.exponent);
        if (!moved) warp->SetSize(320.0f, 240.0f);
        if (moved)
        {
            warp->SetControlPoint(0, {0.05f, 0.1f});
            warp->SetControlPoint(1, {0.9f, 0.0f});
        }
        EXPECT_EQ(warp->BranchesInUse(), c.expected);
        std::vector<glm::vec4> drawn[2];
        for (int full = 0; full < 2; ++full)
        {
            warp->UseProgramVariants = full == 0;
            BeginTarget(*floatTarget);
            warp->DrawTextured(WarpTexture::Of(*texture), WarpArea{0, 0, 64, 48});
            drawn[full] = ReadFboFloat(*floatTarget);
        }
        size_t differing = 0;
        for (size_t i = 0; i < drawn[0].size(); ++i) differing += drawn[0][i] != drawn[1][i];
        EXPECT_EQ(differing, 0u);
    }
}

// Only editing brings in the overlay, and only the gamma test with a selected corner the
// gamma pattern.
TEST_F(WarpPerspectiveTest, TheProgramTakesTheOverlayAndGammaPartsOnlyWhenTheirModesAreOn)
{
    auto warp = MakeWarpPerspective();
    EXPECT_EQ(warp->BranchesInUse(), 0u);
    warp->Editing = true;
    EXPECT_EQ(warp->BranchesInUse(), static_cast<unsigned>(WarpBranch_EditMode));
    warp->GammaTest = true;
    warp->SelectControlPoint(1);
    EXPECT_EQ(warp->BranchesInUse(), static_cast<unsigned>(WarpBranch_EditMode | WarpBranch_GammaTest));
    warp->SetBlendEdgeBottom(0.2f);
    EXPECT_EQ(warp->BranchesInUse(), static_cast<unsigned>(WarpBranch_All));
}

// Corners pulled onto each other leave no perspective to place a grid point through (its
// inverse is infinite): a grid point moved meanwhile keeps its place, and shows there again
// once the corners are apart.
TEST(WarpPerspectiveBilinearPoints, AGridPointMovedWhileTheCornersCollapseKeepsItsPlace)
{
    struct Case
    {
        const char* name;
        size_t index;      // the corner index that is moved
        glm::vec2 onto;    // where it goes
        glm::vec2 back;    // where it was
    };
    const Case cases[] = {
        {"a corner onto another", 2, {0.0f, 0.0f}, {1.0f, 0.0f}},
        {"two pairs of corners together", 8, {1.0f, 1.0f}, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto warp = MakeWarpPerspectiveBilinear();
        warp->SetNumControlX(3);
        warp->SetNumControlY(3);
        warp->Reset();
        warp->GetInner()->GetTransform();
        const glm::vec2 raw = warp->GetControlPointRaw(4);
        const glm::vec2 shown = warp->GetControlPoint(4);
        if (c.index == 8) warp->SetControlPoint(2, {1.0f, 1.0f});
        warp->SetControlPoint(c.index, c.onto);
        warp->GetInner()->GetTransform();
        warp->SetControlPoint(4, {0.3f, 0.4f});
        warp->MoveControlPoint(4, {0.05f, 0.0f});
        EXPECT_EQ(warp->GetControlPointRaw(4), raw);

        warp->SetControlPoint(c.index, c.back);
        if (c.index == 8) warp->SetControlPoint(2, {1.0f, 0.0f});
        const glm::vec2 again = warp->GetControlPoint(4);
        EXPECT_NEAR(again.x, shown.x, 1e-5);
        EXPECT_NEAR(again.y, shown.y, 1e-5);
    }
}
