#include "render/ndi/NdiVideoFrame.h"

int BytesPerPixel(SurfaceChannelOrder order)
{
    return order == SurfaceChannelOrder::RGB || order == SurfaceChannelOrder::BGR ? 3 : 4;
}

Surface8u Surface8u::Make(int32_t width, int32_t height, SurfaceChannelOrder order)
{
    Surface8u s;
    s.width = width > 0 ? width : 0;
    s.height = height > 0 ? height : 0;
    s.order = order;
    s.rowBytes = s.width * BytesPerPixel(order);
    s.pixels.assign(size_t(s.rowBytes) * size_t(s.height), 0);
    return s;
}

namespace
{
uint32_t FourCCOf(SurfaceChannelOrder order)
{
    switch (order)
    {
    case SurfaceChannelOrder::BGRA: return vxndi::kNdiFourCC_BGRA;
    case SurfaceChannelOrder::RGBX: return vxndi::kNdiFourCC_RGBX;
    case SurfaceChannelOrder::BGRX: return vxndi::kNdiFourCC_BGRX;
    default: return vxndi::kNdiFourCC_RGBA;
    }
}
}  // namespace

vxndi::NdiVideoFrameV2 NdiVideoFrameFromSurface(const Surface8u* surface, const NdiFrameSettings* settings)
{
    vxndi::NdiVideoFrameV2 frame;
    if (!surface || BytesPerPixel(surface->order) != 4) return frame;
    const NdiFrameSettings defaults;
    const NdiFrameSettings& s = settings ? *settings : defaults;
    frame.frameRateN = s.frameRateN;
    frame.frameRateD = s.frameRateD;
    frame.frameFormatType = s.frameFormatType;
    frame.timecode = s.timecode;
    frame.metadata = s.metadata;
    frame.fourCC = FourCCOf(surface->order);
    frame.xres = surface->width;
    frame.yres = surface->height;
    frame.pictureAspectRatio = static_cast<float>(surface->width) / static_cast<float>(surface->height);
    // Pixels that do not cover the rows described are not handed out: NDI would read past them.
    const bool covered = surface->width > 0 && surface->height > 0 && surface->rowBytes >= surface->width * 4 &&
                         surface->pixels.size() >= size_t(surface->rowBytes) * size_t(surface->height);
    frame.data = covered ? surface->pixels.data() : nullptr;
    frame.lineStride = surface->rowBytes;
    frame.timestamp = -1;
    return frame;
}
