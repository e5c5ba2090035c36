#include "core/util/ColorHelpers.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace
{
constexpr uint32_t Packed(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}
}

TEST(ContrastTextColor, BlackOnLightWhiteOnDark)
{
    EXPECT_EQ(ContrastTextColor(Packed(255, 255, 255)), kPackedOpaqueBlack);
    EXPECT_EQ(ContrastTextColor(Packed(255, 0, 0)), kPackedOpaqueWhite);    // about 54
    EXPECT_EQ(ContrastTextColor(Packed(0, 0, 255)), kPackedOpaqueWhite);    // about 18
    EXPECT_EQ(ContrastTextColor(Packed(255, 128, 0)), kPackedOpaqueBlack);  // about 146
    EXPECT_EQ(ContrastTextColor(Packed(0, 0, 0) & 0x00FFFFFFu), kPackedOpaqueWhite);  // alpha not read
}

TEST(RandomColor, ChannelsStayInTheirRanges)
{
    std::mt19937 shuffler(7);
    for (float u1 : {0.0f, 0.5f, 0.999f})
        for (float u2 : {0.0f, 0.5f, 0.999f})
            for (float u3 : {0.0f, 0.5f, 0.999f})
            {
                glm::vec3 c = RandomColorFrom(u1, u2, u3, shuffler);
                float sum = (c.r + c.g + c.b) * 255.0f;
                EXPECT_LE(sum, 425.0f + 1e-3f);
                std::array<float, 3> v{c.r * 255.0f, c.g * 255.0f, c.b * 255.0f};
                std::sort(v.begin(), v.end());
                // The three values, whatever their order: one in 125..225, one in 70..200.
                const float first = 125.0f + 100.0f * u1, second = 70.0f + 130.0f * u2;
                std::array<float, 3> expected{first, second, u3 * (425.0f - first - second)};
                std::sort(expected.begin(), expected.end());
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], 1e-3f);
            }
}

TEST(RandomColor, EveryOrderOccurs)
{
    std::mt19937 shuffler(11);
    int firstChannelIsLargest[3] = {0, 0, 0};
    for (int n = 0; n < 300; ++n)
    {
        glm::vec3 c = RandomColorFrom(0.9f, 0.1f, 0.0f, shuffler);  // 215, 83, 0
        for (int i = 0; i < 3; ++i)
            if (c[i] * 255.0f > 200.0f) ++firstChannelIsLargest[i];
    }
    for (int count : firstChannelIsLargest) EXPECT_GT(count, 40);
}

TEST(RandomColor, DrawsFromTheGlobalGenerator)
{
    glm::vec3 c = RandomColor();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(c[i], 0.0f);
        EXPECT_LE(c[i], 225.0f / 255.0f + 1e-6f);
    }
}
