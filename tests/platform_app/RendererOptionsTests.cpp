#include "platform_app/RendererOptions.h"

#include <gtest/gtest.h>

using namespace vxapp;

TEST(RendererOptions, TenBitSearchOrderFallsBackToEightWithAlpha)
{
    RendererOptions options;
    options.colourBitsPerChannel = 10;
    std::vector<PixelFormatRequest> c = PixelFormatCandidates(options);
    ASSERT_EQ(c.size(), 4u);
    const int expected[4][3] = {{10, 0, 24}, {10, 0, 16}, {8, 8, 24}, {8, 8, 16}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(c[i].colourBits, expected[i][0]) << i;
        EXPECT_EQ(c[i].alphaBits, expected[i][1]) << i;
        EXPECT_EQ(c[i].depthBits, expected[i][2]) << i;
        EXPECT_EQ(c[i].stencilBits, 0);
        EXPECT_EQ(c[i].samples, 0);
    }
}

TEST(RendererOptions, StencilAndSamplesAreSearchedInnermost)
{
    RendererOptions options;
    options.stencil = true;
    options.multisampleCount = 4;
    options.depthBits = 16;
    std::vector<PixelFormatRequest> c = PixelFormatCandidates(options);
    // stencil 8 with samples 4, 2, 1, 0, then stencil 0 with the same samples
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[0].stencilBits, 8);
    EXPECT_EQ(c[0].samples, 4);
    EXPECT_EQ(c[3].samples, 0);
    EXPECT_EQ(c[4].stencilBits, 0);
    EXPECT_EQ(c[4].samples, 4);

    options.multisampleCount = -1;
    c = PixelFormatCandidates(options);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].samples, -1);
}
