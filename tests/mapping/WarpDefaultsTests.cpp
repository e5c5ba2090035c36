// What every warp shares: defaults, blend-parameter storage, sizes, selection, the engine's own
// mouse editing, clipping, and the control-point markers.
#include "mapping/warping/WarpPerspective.h"

#include "mapping/WarpTestKit.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace warping;

namespace
{
TEST(WarpDefaults, ANewWarpHasTheDocumentedState)
{
    auto warp = WarpBilinear::Make();
    EXPECT_EQ(warp->GetKind(), WarpKind_Bilinear);
    EXPECT_EQ(warp->GetContentSize(), glm::vec2(640, 480));
    EXPECT_EQ(warp->GetWindowSize(), glm::vec2(640, 480));
    EXPECT_EQ(warp->GetNumControlPoints(), 4u);
    EXPECT_EQ(warp->GetHandles().size(), 16u);
    EXPECT_EQ(warp->GetBlendLuminance(), glm::vec3(0.5f));
    EXPECT_EQ(warp->GetBlendGamma(), glm::vec3(1.0f));
    EXPECT_EQ(warp->GetBlendExponent(), 2.0f);
    EXPECT_EQ(warp->GetBlendEdges(), glm::vec4(0.0f));
    EXPECT_EQ(warp->GetSelectedControlPoint(), Warp::kNoPoint);
    EXPECT_EQ(warp->MarkerRadius, 24);
    EXPECT_TRUE(warp->IsDirty());
    EXPECT_TRUE(warp->WarpEnabled);
    EXPECT_EQ(warp->Reserved(), 0);
    // Reset handles point half a cell towards each neighbour.
    EXPECT_EQ(warp->GetHandle(0, 0), glm::vec2(0.0f, -0.25f));
    EXPECT_EQ(warp->GetHandle(0, 1), glm::vec2(0.25f, 0.0f));
    EXPECT_EQ(warp->GetHandle(3, 3), glm::vec2(0.75f, 1.0f));
    EXPECT_EQ(warp->GetHandle(4, 0), glm::vec2(0.0f));  // out of range

    EXPECT_EQ(MakeWarpPerspective()->GetKind(), WarpKind_Perspective);
    EXPECT_EQ(MakeWarpPerspectiveBilinear()->GetKind(), WarpKind_PerspectiveBilinear);
    EXPECT_STREQ(WarpModeLabel(WarpMode_CatmullRom), "Catmul-Rom");
    EXPECT_STREQ(WarpModeLabel(WarpMode_Linear), "Linear");
    EXPECT_STREQ(WarpModeLabel(WarpMode_Bezier), "Bezier");
}

TEST(WarpDefaults, BlendSettersStoreClampedValues)
{
    WarpBilinear warp;
    warp.SetBlendEdgeRight(0.25f);
    EXPECT_FLOAT_EQ(warp.GetBlendEdges().z, 0.25f);
    EXPECT_FLOAT_EQ(warp.Edges.z, 0.75f);
    warp.SetBlendEdgeRight(-1.0f);
    EXPECT_FLOAT_EQ(warp.Edges.z, 1.0f);
    EXPECT_FLOAT_EQ(warp.GetBlendEdges().z, 0.0f);
    warp.SetBlendEdges(2.0f, 0.5f, 0.1f, 3.0f);
    EXPECT_EQ(warp.Edges, glm::vec4(1.0f, 0.5f, 0.9f, 0.0f));
    struct Case
    {
        float in, stored;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{500.0f, 100.0f}, Case{3.5f, 3.5f}})
    {
        warp.SetBlendExponent(c.in);
        EXPECT_EQ(warp.GetBlendExponent(), c.stored);
    }
    warp.SetBlendLuminance(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(warp.GetBlendLuminance(), glm::vec3(0.1f, 0.2f, 0.3f));
    warp.SetBlendGamma(2.2f);
    EXPECT_EQ(warp.GetBlendGamma(), glm::vec3(2.2f));
}

TEST(WarpDefaults, SetSizeReportsAChangeAndMarksDirtyOnlyWhenTheSizeDiffers)
{
    WarpPerspective warp;
    warp.GetTransform();  // clears dirty
    ASSERT_FALSE(warp.IsDirty());
    EXPECT_FALSE(warp.SetSize(640, 480));
    EXPECT_FALSE(warp.IsDirty());
    EXPECT_TRUE(warp.SetSize(800, 600));
    EXPECT_TRUE(warp.IsDirty());
    EXPECT_EQ(warp.GetContentSize(), glm::vec2(800, 600));
    EXPECT_EQ(warp.GetWindowSize(), glm::vec2(800, 600));
    warp.GetTransform();
    EXPECT_TRUE(warp.SetSize(std::nanf(""), 600));
    warp.SetHeight(100);
    EXPECT_EQ(warp.GetContentSize().y, 100);
    warp.Resize(glm::ivec2(320, 200));
    EXPECT_EQ(warp.GetWindowSize(), glm::vec2(320, 200));
    EXPECT_EQ(warp.GetContentSize().y, 100);
}

TEST(WarpDefaults, PointEditsOutOfRangeDoNothing)
{
    WarpBilinear warp;
    warp.SetControlPoint(9, {0.3f, 0.3f});
    warp.MoveControlPoint(4, {0.3f, 0.3f});
    warp.SetHandle(4, 0, {1, 1});
    warp.SetHandle(0, 4, {1, 1});
    EXPECT_EQ(warp.GetNumControlPoints(), 4u);
    EXPECT_EQ(warp.GetControlPoint(9), glm::vec2(0.0f));
    warp.MoveControlPoint(1, {0.25f, -0.5f});
    EXPECT_EQ(warp.GetControlPoint(1), glm::vec2(0.25f, 0.5f));
}

// A place that is no finite number leaves the point (or handle) where it was, in every kind of
// warp, whichever way it comes.
TEST(WarpDefaults, PlacesThatAreNoFiniteNumberKeepThePoint)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const glm::vec2 bad[] = {{inf, 0.5f}, {0.5f, -inf}, {nan, 0.5f}};
    WarpBilinear bilinear;
    WarpPerspective perspective;
    WarpPerspectiveBilinear both;
    Warp* warps[] = {&bilinear, &perspective, &both};
    for (Warp* warp : warps)
    {
        SCOPED_TRACE(warp->GetKind());
        warp->Reset();
        const glm::vec2 before = warp->GetControlPoint(1);
        for (const glm::vec2& p : bad)
        {
            warp->SetControlPoint(1, p);
            warp->MoveControlPoint(1, p);
            EXPECT_EQ(warp->GetControlPoint(1), before);
        }
        warp->MoveControlPoint(1, {std::numeric_limits<float>::max(), 0.0f});
        warp->MoveControlPoint(1, {std::numeric_limits<float>::max(), 0.0f});
        EXPECT_TRUE(std::isfinite(warp->GetControlPoint(1).x)) << "a move past a float's end is refused";
    }
    bilinear.SetHandle(0, 1, {0.3f, 0.0f});
    bilinear.SetHandle(0, 1, {inf, inf});
    EXPECT_EQ(bilinear.GetHandle(0, 1), glm::vec2(0.3f, 0.0f));
}

TEST(WarpSelection, FindControlPointTakesTheNearestAndTiesKeepTheLowerIndex)
{
    WarpBilinear warp;  // corners at (0,0) (0,480) (640,0) (640,480) in window pixels
    float distance = 0;
    EXPECT_EQ(warp.FindControlPoint({600, 20}, &distance), 2u);
    EXPECT_NEAR(distance, std::hypot(40.0f, 20.0f), 1e-3);
    EXPECT_EQ(warp.FindControlPoint({320, 240}), 0u);  // all four equally far
    EXPECT_EQ(warp.FindControlPoint({0, 240}), 0u);    // points 0 and 1 tie
}

TEST(WarpSelection, MouseEditingMovesTheSelectedPointOnlyWhileEditing)
{
    double now = 10.0;
    warpgl::GetWarpHost().elapsedSeconds = [&] { return now; };
    WarpBilinear warp;
    WarpMouseEvent move{630, 470, false};
    EXPECT_EQ(warp.MouseMove(move), 3u);  // selects even with editing off
    EXPECT_FALSE(move.handled);
    WarpMouseEvent down{630, 470, false};
    warp.MouseDown(down);
    EXPECT_FALSE(down.handled);
    EXPECT_EQ(warp.GetDragOffset(), glm::vec2(0.0f));

    warp.Editing = true;
    warp.MouseDown(down);
    EXPECT_TRUE(down.handled);
    EXPECT_EQ(warp.GetDragOffset(), glm::vec2(-10.0f, -10.0f));
    WarpMouseEvent drag{330, 250, false};
    warp.MouseDrag(drag);
    EXPECT_TRUE(drag.handled);
    EXPECT_NEAR(warp.GetControlPoint(3).x, 340.0f / 640.0f, 1e-6);
    EXPECT_NEAR(warp.GetControlPoint(3).y, 260.0f / 480.0f, 1e-6);

    // Selecting another point stamps the selection time; selecting it again does not.
    warp.SelectControlPoint(1);
    EXPECT_EQ(warp.SelectionTime, 10.0);
    now = 12.0;
    warp.SelectControlPoint(1);
    EXPECT_EQ(warp.SelectionTime, 10.0);
    warp.SelectControlPoint(7);  // out of range
    EXPECT_EQ(warp.GetSelectedControlPoint(), 1u);
    warp.DeselectControlPoint();
    EXPECT_EQ(warp.GetSelectedControlPoint(), Warp::kNoPoint);
    warpgl::GetWarpHost() = {};
}

TEST(WarpClip, TheDestinationIsClippedToTheContentAndTheSourceShrinksWithIt)
{
    WarpPerspective warp;  // content 640 × 480
    struct Case
    {
        GlRect dst;
        WarpArea src;
        GlRect dstAfter;
        WarpArea srcAfter;
        bool clipped;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, {0, 0, 100, 100}, {0, 0, 640, 480}, {0, 0, 100, 100}, false},
        // x1 at −320: f = −0.5, the source start moves right by half its width.
        {{-320, 0, 640, 480}, {0, 0, 100, 100}, {0, 0, 640, 480}, {50, 0, 100, 100}, true},
        // x2 at 1280: f = 2, the source end moves left by half the (already changed) width.
        {{0, 0, 1280, 480}, {0, 0, 100, 100}, {0, 0, 640, 480}, {0, 0, 50, 100}, true},
        {{0, -240, 640, 960}, {0, 0, 100, 200}, {0, 0, 640, 480}, {0, 100, 100, 150}, true},
    };
    for (const Case& c : cases)
    {
        GlRect dst = c.dst;
        WarpArea src = c.src;
        EXPECT_EQ(warp.Clip(src, dst), c.clipped);
        EXPECT_EQ(src, c.srcAfter) << src.x1 << " " << src.y1 << " " << src.x2 << " " << src.y2;
        EXPECT_FLOAT_EQ(dst.x1, c.dstAfter.x1);
        EXPECT_FLOAT_EQ(dst.y1, c.dstAfter.y1);
        EXPECT_FLOAT_EQ(dst.x2, c.dstAfter.x2);
        EXPECT_FLOAT_EQ(dst.y2, c.dstAfter.y2);
    }
}

class WarpMarkerTest : public vxtest::WarpGlTest
{
};

TEST_F(WarpMarkerTest, OneFrameDrawsAtMost5120Markers)
{
    WarpBilinear warp;
    for (int i = 0; i < 5121; ++i) warp.QueueMarkerInstance({static_cast<float>(i % 640), 10.0f}, glm::vec3(1.0f), 1.0f);
    EXPECT_EQ(warp.GetQueuedMarkerCount(), 5120u);
    auto target = vxtest::MakeTarget(64, 64);
    vxtest::BeginTarget(*target);
    warp.DrawControlPoints();
    EXPECT_EQ(warp.GetLastMarkerDrawCount(), 5120u);
    EXPECT_EQ(warp.GetQueuedMarkerCount(), 0u);
    EXPECT_TRUE(warp.HasControlPointBatch());
    warp.ReleaseControlPointBatch();
    EXPECT_FALSE(warp.HasControlPointBatch());
}

TEST_F(WarpMarkerTest, ASelectedMarkerIsBrighterAndPulses)
{
    double now = 0.0;
    warpgl::GetWarpHost().elapsedSeconds = [&] { return now; };
    WarpBilinear warp;
    warp.MarkerRadius = 10;
    warp.SelectControlPoint(0);
    auto target = vxtest::MakeTarget(100, 60);
    vxtest::BeginTarget(*target);
    now = std::numbers::pi / 12.0;  // sin(6t) = 1: scale 1.1, radius 11
    warp.QueueControlPoint({30, 30}, true);
    warp.QueueControlPoint({70, 30}, false);
    warp.DrawControlPoints();
    const vxtest::Pixels8 p = vxtest::ReadFbo8(*target);
    EXPECT_TRUE(vxtest::Near(p.AtTop(30, 30), {230, 230, 230, 255}, 3));
    EXPECT_TRUE(vxtest::Near(p.AtTop(70, 30), {102, 102, 102, 255}, 3));
    // Just inside the pulsed rim of the selected marker, just outside the plain one's.
    EXPECT_GT(p.AtTop(40, 30)[3], 0);
    EXPECT_EQ(p.AtTop(81, 30)[3], 0);
}
}  // namespace
