// The warp engine's own GL layer: splines, circles, the colour stack and scoped state.
#include "mapping/warping/WarpGl.h"

#include "mapping/WarpTestKit.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace warpgl;

namespace
{
TEST(WarpGlSpline, ADegreeOneSplineIsThePolylineMeasuredByItsLength)
{
    const BSpline2 line({{0, 0}, {3, 0}, {3, 4}}, 1);
    ASSERT_TRUE(line.IsValid());
    EXPECT_EQ(line.GetPosition(0.0f), glm::vec2(0, 0));
    EXPECT_EQ(line.GetPosition(1.0f), glm::vec2(3, 4));
    EXPECT_NEAR(line.GetPosition(0.5f).x, 3.0f, 1e-5);  // the middle knot is the corner
    EXPECT_NEAR(line.GetLength(0.0f, 1.0f), 7.0f, 1e-3);
    // Arc length 3 is the corner, 5 is halfway up the second leg.
    const glm::vec2 corner = line.GetPosition(line.GetTime(3.0f));
    EXPECT_NEAR(corner.x, 3.0f, 1e-2);
    EXPECT_NEAR(corner.y, 0.0f, 1e-2);
    const glm::vec2 up = line.GetPosition(line.GetTime(5.0f));
    EXPECT_NEAR(up.x, 3.0f, 1e-2);
    EXPECT_NEAR(up.y, 2.0f, 1e-2);
    EXPECT_EQ(line.GetTime(-1.0f), 0.0f);
    EXPECT_EQ(line.GetTime(100.0f), 1.0f);
}

TEST(WarpGlSpline, ACubicSplineIsClampedToItsEndsAndSmoothInside)
{
    const BSpline2 cubic({{0, 0}, {1, 2}, {2, 2}, {3, 0}}, 3);
    EXPECT_EQ(cubic.GetPosition(0.0f), glm::vec2(0, 0));
    EXPECT_NEAR(cubic.GetPosition(1.0f).x, 3.0f, 1e-5);
    // Four points and degree three: one Bezier span, so the middle is (1.5, 1.5).
    EXPECT_NEAR(cubic.GetPosition(0.5f).x, 1.5f, 1e-5);
    EXPECT_NEAR(cubic.GetPosition(0.5f).y, 1.5f, 1e-5);
    EXPECT_GT(cubic.GetLength(0.0f, 1.0f), 3.0f);
    // Too few points for the degree lowers it; a single point is no spline.
    EXPECT_TRUE(BSpline2({{0, 0}, {1, 1}}, 3).IsValid());
    EXPECT_FALSE(BSpline2({{0, 0}}, 3).IsValid());
}

// A length that is not a number, or a curve through a point that is not one (a damaged grid),
// gives the start rather than a read before the length table.
TEST(WarpGlSpline, ANotANumberLengthOrCurveGivesTheStart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BSpline2 line({{0, 0}, {3, 0}, {3, 4}}, 1);
    EXPECT_EQ(line.GetTime(nan), 0.0f);
    const BSpline2 damaged({{0, 0}, {nan, 1}, {3, 4}}, 2);
    for (float length : {nan, 0.5f, 5.0f}) EXPECT_EQ(damaged.GetTime(length), 0.0f) << length;
}

TEST(WarpGlGeometry, ACircleHasTheAutomaticSegmentCountAndSpansItsSquare)
{
    EXPECT_EQ(CircleSegments(24.0f), static_cast<int>(std::ceil(2 * std::numbers::pi * 24)));
    EXPECT_EQ(CircleSegments(0.1f), 3);
    const CircleGeometry c = MakeCircle(10.0f);
    EXPECT_EQ(c.segments, 63);
    ASSERT_EQ(c.positions.size(), (static_cast<size_t>(c.segments) + 2) * 4);
    EXPECT_EQ(c.texCoords[0], 0.5f);  // the centre
    EXPECT_EQ(c.positions[4], 10.0f);  // first rim vertex at angle 0
    EXPECT_EQ(c.texCoords[2], 1.0f);
}

TEST(WarpGlColour, TheColourStackRestoresWhatItSaved)
{
    SetColour(glm::vec4(1.0f));
    {
        ScopedColour red(glm::vec4(1, 0, 0, 1));
        EXPECT_EQ(Colour(), glm::vec4(1, 0, 0, 1));
        PushColour();
        SetColour(glm::vec4(0, 1, 0, 1));
        PopColour();
        EXPECT_EQ(Colour(), glm::vec4(1, 0, 0, 1));
        PopColour();  // never below the base
    }
    EXPECT_EQ(Colour(), glm::vec4(1.0f));
}

class WarpGlStateTest : public vxtest::WarpGlTest
{
};

TEST_F(WarpGlStateTest, ScopedStateComesBackAndTheHostDefaultsToTheViewport)
{
    glEnable(GL_DEPTH_TEST);
    {
        ScopedDepth depth(false);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, 123, 45);
    EXPECT_EQ(AppWindowSize(), glm::ivec2(123, 45));
    GetWarpHost().windowSize = [] { return glm::ivec2(1920, 1080); };
    EXPECT_EQ(AppWindowSize(), glm::ivec2(1920, 1080));
    GetWarpHost().elapsedSeconds = [] { return 42.0; };
    EXPECT_EQ(ElapsedSeconds(), 42.0);
}
}  // namespace

// The warp layer's plain-colour program is made in the context that first draws lines; when
// that context goes, the program goes with it and the next context makes its own.
TEST(WarpGlContext, ThePlainProgramGoesWithItsContext)
{
    {
        vxapp::EglHeadlessContext first;
        ASSERT_TRUE(first.Create(vxapp::RendererOptions{}));
        ASSERT_TRUE(warpgl::PlainColourProgram());
    }
    vxapp::EglHeadlessContext second;
    ASSERT_TRUE(second.Create(vxapp::RendererOptions{}));
    const GlProgramRef program = warpgl::PlainColourProgram();
    ASSERT_TRUE(program);
    EXPECT_TRUE(glIsProgram(program->GetId())) << "a program of the gone context is handed out";
    warpgl::ReleaseWarpGlResources();
}
