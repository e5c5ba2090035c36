// The coordinate-system conversions: each one's position mapping and a few rotations whose
// converted angles are known by hand, the Notch round trip, and refused conversion numbers.
#include "core/util/CoordinateConversion.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

namespace
{
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CoordinateConversion, KnownCases)
{
    struct Case
    {
        int conversion;
        glm::vec3 position, rotation;
        glm::vec3 outPosition, outRotation;
    };
    const Case cases[] = {
        {0, {1, 2, 3}, {0, 0, 0}, {-1, 2, 3}, {0, 0, 0}},
        {0, {0, 0, 0}, {0, 60, 0}, {0, 0, 0}, {0, -60, 0}},
        {0, {0, 0, 0}, {30, 0, 0}, {0, 0, 0}, {30, 0, 0}},
        {1, {1, 2, 3}, {0, 0, 0}, {-3, 1, 2}, {0, 0, 0}},
        {1, {0, 0, 0}, {0, 90, 0}, {0, 0, 0}, {0, 0, -90}},
        {1, {0, 0, 0}, {60, 0, 0}, {0, 0, 0}, {0, -60, 0}},
        {2, {1, 2, 3}, {0, 0, 0}, {100, 300, 200}, {90, 0, 0}},
        {4, {1, 2, 3}, {0, 0, 0}, {100, 300, 200}, {0, 0, -90}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(CoordinateConversionLabel(c.conversion)) + " rot " + std::to_string(c.rotation.x) +
                     "," + std::to_string(c.rotation.y) + "," + std::to_string(c.rotation.z));
        glm::vec3 position(-7.0f), rotation(-7.0f);
        ASSERT_TRUE(ConvertCoordinateSystem(c.position, c.rotation, c.conversion, position, rotation));
        ExpectNear(position, c.outPosition, 1e-4f);
        ExpectNear(rotation, c.outRotation, 1e-3f);
    }
}

TEST(CoordinateConversion, NotchRoundTripRestoresThePose)
{
    // Notch hands its rotation over in radians; mirroring twice is the identity.
    const glm::vec3 poses[][2] = {
        {{1, 2, 3}, {10, 20, 30}},
        {{-4, 0.5f, 9}, {-35, 60, 5}},
        {{0, 0, 0}, {0, 0, 170}},
    };
    for (const auto& pose : poses)
    {
        glm::vec3 notchPos, notchRot, backPos, backRot;
        ASSERT_TRUE(ConvertCoordinateSystem(pose[0], pose[1], CoordinateConversion_VorexaToNotch, notchPos, notchRot));
        ASSERT_TRUE(ConvertCoordinateSystem(notchPos, notchRot * (3.1415927f / 180.0f),
                                            CoordinateConversion_NotchToVorexa, backPos, backRot));
        ExpectNear(backPos, pose[0], 1e-5f);
        ExpectNear(backRot, pose[1], 1e-2f);
    }
}

TEST(CoordinateConversion, UnknownConversionRefusedAndOutputsKept)
{
    for (int conversion : {-1, 5, 6, 7, 1000})
    {
        glm::vec3 position(8.0f), rotation(9.0f);
        EXPECT_FALSE(ConvertCoordinateSystem({1, 2, 3}, {4, 5, 6}, conversion, position, rotation)) << conversion;
        EXPECT_EQ(position, glm::vec3(8.0f));
        EXPECT_EQ(rotation, glm::vec3(9.0f));
        EXPECT_STREQ(CoordinateConversionLabel(conversion), "");
    }
    EXPECT_STREQ(CoordinateConversionLabel(0), "Vorexa to Notch");
    EXPECT_STREQ(CoordinateConversionLabel(4), "Vorexa to UE V2");
}
} // namespace
