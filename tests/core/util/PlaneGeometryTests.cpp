// Plane geometry and the coordinate conversions towards Notch and Unreal Engine, against values
// worked out by hand.
#include "core/util/PlaneGeometry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectVec(glm::vec3 got, glm::vec3 want, const char* what, float tolerance = 1e-4f)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " component " << i;
}

// Two Euler rotations (degrees) are the same turn.
void ExpectSameRotation(glm::vec3 gotDegrees, glm::vec3 wantDegrees, const char* what)
{
    const glm::quat a(glm::radians(gotDegrees)), b(glm::radians(wantDegrees));
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << what << " got " << gotDegrees.x << "," << gotDegrees.y << ","
                                                        << gotDegrees.z;
}
}  // namespace

TEST(PlaneGeometry, IntersectLinesFindsTheCrossingOrReportsParallelLines)
{
    struct Case
    {
        glm::vec2 p1, p2, p3, p4;
        bool crosses;
        glm::vec2 point;
    };
    const Case cases[] = {
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, true, {0, 0}},   // the axes
        {{0, 0}, {1, 0}, {0, 2}, {5, 2}, false, {0, 0}},    // parallel
        {{0, 0}, {2, 2}, {0, 4}, {4, 0}, true, {2, 2}},     // diagonals
        {{3, 3}, {3, 3}, {0, 0}, {1, 0}, false, {0, 0}},    // a line of one point has no direction
    };
    for (const Case& c : cases)
    {
        glm::vec2 out(7, 7);
        EXPECT_EQ(IntersectLines(c.p1, c.p2, c.p3, c.p4, out), c.crosses);
        EXPECT_FLOAT_EQ(out.x, c.point.x);
        EXPECT_FLOAT_EQ(out.y, c.point.y);
    }
}

TEST(PlaneGeometry, ClipLineToRectKeepsCrossingsInsideHalfOpenEdges)
{
    struct Case
    {
        const char* what;
        glm::vec2 p1, p2;
        bool found;
        std::array<float, 4> out;
    };
    const Case cases[] = {
        {"horizontal line through the middle", {-5, 5}, {20, 5}, true, {0, 5, 10, 5}},
        {"line on the maximum edge", {-5, 10}, {20, 10}, false, {-1, -1, -1, -1}},
        {"line through the minimum corner", {0, 0}, {2, 1}, true, {0, 0, 0, 0}},
        {"vertical line", {4, -3}, {4, 30}, true, {4, 0, 4, 10}},
        {"vertical line on the maximum edge", {10, -3}, {10, 30}, false, {-1, -1, -1, -1}},
        {"diagonal through the maximum corner", {0, 0}, {1, 1}, true, {0, 0, 0, 0}},
        {"line that misses", {20, 0}, {20, 1}, false, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        std::array<float, 4> out{9, 9, 9, 9};
        EXPECT_EQ(ClipLineToRect(c.p1, c.p2, {0, 0}, {10, 10}, out), c.found) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.what << " " << i;
    }
}

TEST(PlaneGeometry, DistanceToSegmentUsesTheEndsBeyondTheSegment)
{
    struct Case
    {
        glm::vec2 a, b, p;
        float distance;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 3}, 3.0f},
        {{0, 0}, {10, 0}, {-4, 3}, 5.0f},
        {{0, 0}, {10, 0}, {13, 4}, 5.0f},
        {{0, 0}, {10, 0}, {7, -2}, 2.0f},
        // Both ends in one place: the distance to that point, never NaN.
        {{2, 2}, {2, 2}, {5, 6}, 5.0f},
        {{2, 2}, {2, 2}, {2, 2}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(DistanceToSegment(c.a, c.b, c.p), c.distance);
}

TEST(PlaneGeometry, ConvertCoordinatesMovesPositionsIntoEachEnginesAxes)
{
    struct Case
    {
        int mode;
        glm::vec3 position;
    };
    const Case cases[] = {
        {0, {-1, 2, 3}}, {1, {-3, 1, 2}}, {2, {100, 300, 200}}, {3, {-1, 2, 3}}, {4, {100, 300, 200}},
    };
    for (const Case& c : cases)
    {
        glm::vec3 position, rotation;
        ASSERT_TRUE(ConvertCoordinates({1, 2, 3}, {0, 0, 0}, position, rotation, c.mode)) << c.mode;
        ExpectVec(position, c.position, "position", 1e-3f);
    }
}

TEST(PlaneGeometry, ConvertCoordinatesTurnsRotationsIntoEachEnginesAxes)
{
    struct Case
    {
        const char* what;
        int mode;
        glm::vec3 rotation;
        glm::vec3 want;
    };
    const Case cases[] = {
        {"no turn stays none in Notch", 0, {0, 0, 0}, {0, 0, 0}},
        {"Notch mirrors a yaw", 0, {0, 90, 0}, {0, -90, 0}},
        {"Notch mirrors a roll", 0, {0, 0, 30}, {0, 0, -30}},
        {"Notch keeps a pitch", 0, {25, 0, 0}, {25, 0, 0}},
        {"UE: yaw becomes a turn about -Z", 1, {0, 90, 0}, {0, 0, -90}},
        {"UE: pitch becomes a turn about -Y", 1, {40, 0, 0}, {0, -40, 0}},
        {"LiveLink: a quarter about X first", 2, {0, 0, 0}, {90, 0, 0}},
        {"UE V2: a quarter about Z", 4, {0, 0, 0}, {0, 0, -90}},
    };
    for (const Case& c : cases)
    {
        glm::vec3 position, rotation;
        ASSERT_TRUE(ConvertCoordinates({0, 0, 0}, c.rotation, position, rotation, c.mode)) << c.what;
        ExpectSameRotation(rotation, c.want, c.what);
    }
}

// Notch to Vorexa undoes Vorexa to Notch, taking the rotation in radians.
TEST(PlaneGeometry, NotchConversionRoundTrips)
{
    const glm::vec3 rotations[] = {{10, 20, 30}, {-45, 120, 5}, {80, -10, 170}};
    for (glm::vec3 r : rotations)
    {
        glm::vec3 p1, r1, p2, r2;
        ASSERT_TRUE(ConvertCoordinates({1.5f, -2, 4}, r, p1, r1, 0));
        ASSERT_TRUE(ConvertCoordinates(p1, glm::radians(r1), p2, r2, 3));
        ExpectVec(p2, {1.5f, -2, 4}, "position");
        ExpectSameRotation(r2, r, "rotation");
    }
}

TEST(PlaneGeometry, UnknownModeChangesNothing)
{
    glm::vec3 position(7, 8, 9), rotation(1, 2, 3);
    for (int mode : {-1, 5, 7})
    {
        EXPECT_FALSE(ConvertCoordinates({1, 2, 3}, {10, 20, 30}, position, rotation, mode)) << mode;
        ExpectVec(position, {7, 8, 9}, "position");
        ExpectVec(rotation, {1, 2, 3}, "rotation");
    }
}

TEST(PlaneGeometry, UnrealTransformIsCentimetresWithAQuarterTurn)
{
    glm::mat4 m(0.0f);
    EXPECT_TRUE(MakeUnrealTransform({1, 2, 3}, glm::quat(1, 0, 0, 0), m));
    ExpectVec(glm::vec3(m[3]), {100, 300, 200}, "translation");
    // A quarter turn about -Z: x goes to -y.
    ExpectVec(glm::vec3(m * glm::vec4(1, 0, 0, 0)), {0, -1, 0}, "x axis");
    ExpectVec(glm::vec3(m * glm::vec4(0, 0, 1, 0)), {0, 0, 1}, "z axis");
}
