// A CPU picture of 8-bit channels as the NDI sender holds it, and its description as an NDI
// video frame: the frame points at the picture's pixels, nothing is copied or converted.
#pragma once

#include "platform/sdk/ndi/NdiLibrary.h"

#include <cstdint>
#include <vector>

// The order of a pixel's channels in memory, first byte first.
enum class SurfaceChannelOrder
{
    RGBA,
    BGRA,
    ARGB,
    ABGR,
    RGBX,
    BGRX,
    XRGB,
    XBGR,
    RGB,
    BGR,
};

int BytesPerPixel(SurfaceChannelOrder order);

// Rows from the top; rowBytes may be more than width x bytes per pixel.
struct Surface8u
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    SurfaceChannelOrder order = SurfaceChannelOrder::RGBA;
    std::vector<uint8_t> pixels;

    // A surface of packed rows, zeroed.
    static Surface8u Make(int32_t width, int32_t height, SurfaceChannelOrder order);
    uint8_t* Row(int y) { return pixels.data() + ptrdiff_t(y) * rowBytes; }
    const uint8_t* Row(int y) const { return pixels.data() + ptrdiff_t(y) * rowBytes; }
};

// The frame settings a sender keeps and every frame it sends carries.
struct NdiFrameSettings
{
    int32_t frameRateN = 30000;
    int32_t frameRateD = 1001;
    int32_t frameFormatType = vxndi::kNdiFrameFormatProgressive;
    int64_t timecode = vxndi::kNdiTimecodeSynthesize;
    const char* metadata = nullptr;
};

// The frame describing surface with settings (their defaults without). Without a surface, or
// for a surface of three bytes per pixel (no four-byte code fits it: NDI would read past its
// pixels), the default frame, whose pixel pointer is null: the caller sends nothing.
vxndi::NdiVideoFrameV2 NdiVideoFrameFromSurface(const Surface8u* surface, const NdiFrameSettings* settings);
