// A CPU surface described as an NDI video frame: sizes, codes by channel order, the rate and
// timecode from the sender's settings or their defaults, and the surfaces that must not be
// handed out (none, three bytes per pixel, pixels that do not cover the rows).
#include "render/ndi/NdiVideoFrame.h"

#include <gtest/gtest.h>

TEST(NdiVideoFrame, APackedRgbaSurfaceIsDescribedAsItIs)
{
    Surface8u surface = Surface8u::Make(1920, 1080, SurfaceChannelOrder::RGBA);
    NdiFrameSettings settings;
    settings.frameRateN = 2997;
    settings.frameRateD = 50;
    const vxndi::NdiVideoFrameV2 f = NdiVideoFrameFromSurface(&surface, &settings);
    EXPECT_EQ(f.xres, 1920);
    EXPECT_EQ(f.yres, 1080);
    EXPECT_EQ(f.fourCC, vxndi::NdiFourCC('R', 'G', 'B', 'A'));
    EXPECT_EQ(f.fourCC & 0xFF, uint32_t('R'));  // the first letter in the lowest byte
    EXPECT_FLOAT_EQ(f.pictureAspectRatio, 1.7777778f);
    EXPECT_EQ(f.lineStride, 7680);
    EXPECT_EQ(f.timestamp, -1);
    EXPECT_EQ(f.frameRateN, 2997);
    EXPECT_EQ(f.frameRateD, 50);
    EXPECT_EQ(f.data, surface.pixels.data());
}

TEST(NdiVideoFrame, TheChannelOrderChoosesTheCode)
{
    const struct
    {
        SurfaceChannelOrder order;
        uint32_t code;
    } cases[] = {
        {SurfaceChannelOrder::RGBA, vxndi::kNdiFourCC_RGBA}, {SurfaceChannelOrder::BGRA, vxndi::kNdiFourCC_BGRA},
        {SurfaceChannelOrder::RGBX, vxndi::kNdiFourCC_RGBX}, {SurfaceChannelOrder::BGRX, vxndi::kNdiFourCC_BGRX},
        {SurfaceChannelOrder::ARGB, vxndi::kNdiFourCC_RGBA}, {SurfaceChannelOrder::ABGR, vxndi::kNdiFourCC_RGBA},
        {SurfaceChannelOrder::XRGB, vxndi::kNdiFourCC_RGBA}, {SurfaceChannelOrder::XBGR, vxndi::kNdiFourCC_RGBA},
    };
    for (const auto& c : cases)
    {
        const Surface8u s = Surface8u::Make(4, 2, c.order);
        const vxndi::NdiVideoFrameV2 f = NdiVideoFrameFromSurface(&s, nullptr);
        EXPECT_EQ(f.fourCC, c.code) << int(c.order);
        EXPECT_NE(f.data, nullptr) << int(c.order);
    }
}

TEST(NdiVideoFrame, WithoutSettingsTheDefaultsApply)
{
    const Surface8u s = Surface8u::Make(8, 8, SurfaceChannelOrder::BGRA);
    const vxndi::NdiVideoFrameV2 f = NdiVideoFrameFromSurface(&s, nullptr);
    EXPECT_EQ(f.frameRateN, 30000);
    EXPECT_EQ(f.frameRateD, 1001);
    EXPECT_EQ(f.frameFormatType, vxndi::kNdiFrameFormatProgressive);
    EXPECT_EQ(f.timecode, vxndi::kNdiTimecodeSynthesize);
    EXPECT_EQ(f.metadata, nullptr);
    EXPECT_FLOAT_EQ(f.pictureAspectRatio, 1.0f);
}

TEST(NdiVideoFrame, SurfacesThatCannotBeReadWholeGiveNoPixels)
{
    Surface8u rgb = Surface8u::Make(16, 4, SurfaceChannelOrder::RGB);  // 3 bytes a pixel: no code fits
    Surface8u bgr = Surface8u::Make(16, 4, SurfaceChannelOrder::BGR);
    Surface8u shortRows = Surface8u::Make(16, 4, SurfaceChannelOrder::RGBA);
    shortRows.pixels.resize(shortRows.pixels.size() - 1);
    Surface8u narrowStride = Surface8u::Make(16, 4, SurfaceChannelOrder::RGBA);
    narrowStride.rowBytes = 48;
    Surface8u empty = Surface8u::Make(0, 0, SurfaceChannelOrder::RGBA);
    const Surface8u* refused[] = {nullptr, &rgb, &bgr, &shortRows, &narrowStride, &empty};
    for (const Surface8u* s : refused)
    {
        const vxndi::NdiVideoFrameV2 f = NdiVideoFrameFromSurface(s, nullptr);
        EXPECT_EQ(f.data, nullptr);
    }
    // No surface at all: the library's default frame.
    const vxndi::NdiVideoFrameV2 none = NdiVideoFrameFromSurface(nullptr, nullptr);
    EXPECT_EQ(none.xres, 0);
    EXPECT_EQ(none.fourCC, vxndi::kNdiFourCC_UYVY);
    EXPECT_EQ(none.lineStride, 0);
    EXPECT_EQ(none.timestamp, 0);
    EXPECT_FLOAT_EQ(none.pictureAspectRatio, 0.0f);
    // A three-byte surface is refused whole, not described with a four-byte code.
    const vxndi::NdiVideoFrameV2 three = NdiVideoFrameFromSurface(&rgb, nullptr);
    EXPECT_EQ(three.xres, 0);
    EXPECT_EQ(three.fourCC, vxndi::kNdiFourCC_UYVY);
}
