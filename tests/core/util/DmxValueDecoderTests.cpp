// DMX-in decoding: big-endian values, the colour scaling and the buffer bounds.
#include "core/util/DmxValueDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint8_t> Universe()
{
    return std::vector<uint8_t>(512, 0);
}
} // namespace

TEST(DmxValueDecoder, BigEndianValues)
{
    std::vector<uint8_t> dmx = Universe();
    dmx[0] = 0x12;
    dmx[1] = 0x34;
    dmx[508] = dmx[509] = dmx[510] = dmx[511] = 0xFF;

    struct Case { int index; int width; float expected; };
    const Case cases[] = {{0, 1, 18.0f}, {0, 2, 4660.0f}, {0, 3, 1192960.0f}, {1, 1, 52.0f},
                          {508, 4, 4294967295.0f}, {509, 3, 16777215.0f}, {511, 1, 255.0f}};
    for (const Case& c : cases)
    {
        float out = -1.0f;
        EXPECT_TRUE(DecodeDmxValue(dmx, out, c.index, c.width)) << c.index << "/" << c.width;
        EXPECT_FLOAT_EQ(out, c.expected) << c.index << "/" << c.width;
    }
}

TEST(DmxValueDecoder, BadArgumentsAndBoundsLeaveTheOutputAlone)
{
    const std::vector<uint8_t> dmx = Universe();
    struct Case { int index; int width; };
    const Case cases[] = {{-1, 1}, {0, 0}, {0, -2}, {0, 5}, {0, 8}, {511, 2}, {509, 4}, {512, 1}, {2147483647, 4}};
    for (const Case& c : cases)
    {
        float out = 7.0f;
        EXPECT_FALSE(DecodeDmxValue(dmx, out, c.index, c.width)) << c.index << "/" << c.width;
        EXPECT_EQ(out, 7.0f);
    }
    float out = 7.0f;
    EXPECT_FALSE(DecodeDmxValue({}, out, 0, 1));
}

TEST(DmxValueDecoder, ListReadsFourteenValuesAtWidthSteps)
{
    std::vector<uint8_t> dmx = Universe();
    for (int k = 0; k < 14; ++k)
        dmx[static_cast<std::size_t>(10 + 2 * k + 1)] = static_cast<uint8_t>(k + 1);
    std::array<float, DmxCameraPropertyCount> out{};
    ASSERT_TRUE(DecodeDmxValueList(dmx, out, 10, 2));
    for (int k = 0; k < 14; ++k)
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(k)], static_cast<float>(k + 1));

    // The last value (index + 13 * width) must end inside the buffer.
    std::array<float, DmxCameraPropertyCount> untouched{};
    untouched.fill(3.0f);
    EXPECT_TRUE(DecodeDmxValueList(dmx, untouched, 512 - 28, 2));
    untouched.fill(3.0f);
    EXPECT_FALSE(DecodeDmxValueList(dmx, untouched, 512 - 27, 2));
    EXPECT_FALSE(DecodeDmxValueList(dmx, untouched, 0, 5));
    EXPECT_FALSE(DecodeDmxValueList(dmx, untouched, -1, 1));
    EXPECT_EQ(untouched[0], 3.0f);
}

TEST(DmxValueDecoder, ColourIsScaledAndClamped)
{
    std::vector<uint8_t> dmx = Universe();
    dmx[0] = 255;
    dmx[1] = 0;
    dmx[2] = 128;
    dmx[3] = 255;
    std::array<float, 4> rgba{};
    ASSERT_TRUE(DecodeDmxColour(dmx, rgba, 0, 1));
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[1], 0.0f);
    EXPECT_NEAR(rgba[2], 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);

    // Width 4 divides by 2^32, so full bytes stay just below 1.
    std::fill(dmx.begin() + 100, dmx.begin() + 116, 0xFF);
    ASSERT_TRUE(DecodeDmxColour(dmx, rgba, 100, 4));
    EXPECT_NEAR(rgba[0], 1.0f, 1e-6);
    EXPECT_LE(rgba[0], 1.0f);

    std::fill(dmx.begin() + 200, dmx.begin() + 208, 0);
    dmx[200] = 0x80;
    ASSERT_TRUE(DecodeDmxColour(dmx, rgba, 200, 2));
    EXPECT_NEAR(rgba[0], 32768.0f / 65535.0f, 1e-6);
    EXPECT_FLOAT_EQ(rgba[1], 0.0f);

    rgba.fill(9.0f);
    EXPECT_FALSE(DecodeDmxColour(dmx, rgba, 512 - 7, 2));
    EXPECT_FALSE(DecodeDmxColour(dmx, rgba, 0, 5));
    EXPECT_EQ(rgba[0], 9.0f);
}
