#include "devices/video/blackmagic/DeckLinkFrameConversion.h"

#include "platform/sdk/decklink/DeckLinkApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxblackmagic
{
using namespace vxdecklink;

bool IsHdPicture(int width, int height) { return vxvideo::IsHdPicture(width, height); }

LumaWeights MatrixWeights(int width, int height) { return vxvideo::WeightsForPicture(width, height); }

uint32_t PixelFormatFromDetectedFlags(uint32_t flags)
{
    if (flags & Detected_RGB444)
    {
        if (flags & Detected_8BitDepth) return PixelFormat_8BitARGB;
        if (flags & Detected_10BitDepth) return PixelFormat_10BitRGB;
        return 0;
    }
    if (flags & Detected_YCbCr422)
    {
        if (flags & Detected_8BitDepth) return PixelFormat_8BitYUV;
        if (flags & Detected_10BitDepth) return PixelFormat_10BitYUV;
    }
    return 0;
}

bool ConvertV210ToR210(const uint8_t* src, size_t srcSize, int srcRowBytes, int width, int height, uint8_t* dst,
                       size_t dstSize, int dstRowBytes)
{
    return ConvertV210ToR210(src, srcSize, srcRowBytes, width, height, dst, dstSize, dstRowBytes,
                             MatrixWeights(width, height));
}

bool ConvertV210ToR210(const uint8_t* src, size_t srcSize, int srcRowBytes, int width, int height, uint8_t* dst,
                       size_t dstSize, int dstRowBytes, LumaWeights w)
{
    if (!src || !dst || width <= 0 || height <= 0 || (width & 1)) return false;
    // Six pixels (four words) per 16 bytes; a row's last group may be partly used.
    const size_t groups = (size_t(width) + 5) / 6;
    if (srcRowBytes < 0 || size_t(srcRowBytes) < groups * 16 || dstRowBytes < 0 || size_t(dstRowBytes) < size_t(width) * 4)
        return false;
    if (srcSize < size_t(srcRowBytes) * size_t(height - 1) + groups * 16) return false;
    if (dstSize < size_t(dstRowBytes) * size_t(height - 1) + size_t(width) * 4) return false;

    const double kg = 1.0 - w.kr - w.kb;
    // Limited range: luma 64..940, chroma 64..960 about 512.
    const double crToR = 2.0 * (1.0 - w.kr) / 896.0;
    const double cbToB = 2.0 * (1.0 - w.kb) / 896.0;
    const double cbToG = 2.0 * w.kb * (1.0 - w.kb) / kg / 896.0;
    const double crToG = 2.0 * w.kr * (1.0 - w.kr) / kg / 896.0;
    const auto channel = [](double v) { return uint32_t(std::clamp(std::lround(v * 1023.0), 0L, 1023L)); };

    std::vector<uint16_t> components(groups * 12);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = src + size_t(y) * size_t(srcRowBytes);
        for (size_t word = 0; word < groups * 4; ++word)
        {
            const uint8_t* b = row + word * 4;
            const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            components[word * 3] = uint16_t(v & 0x3FF);
            components[word * 3 + 1] = uint16_t((v >> 10) & 0x3FF);
            components[word * 3 + 2] = uint16_t((v >> 20) & 0x3FF);
        }
        uint8_t* out = dst + size_t(y) * size_t(dstRowBytes);
        for (int x = 0; x < width; x += 2)
        {
            // The stream runs Cb, Y0, Cr, Y1 for each pair of pixels.
            const uint16_t* c = &components[size_t(x / 2) * 4];
            const double cb = double(c[0]) - 512.0, cr = double(c[2]) - 512.0;
            for (int k = 0; k < 2; ++k)
            {
                const double luma = (double(c[1 + 2 * k]) - 64.0) / 876.0;
                const uint32_t r = channel(luma + crToR * cr);
                const uint32_t g = channel(luma - cbToG * cb - crToG * cr);
                const uint32_t bl = channel(luma + cbToB * cb);
                const uint32_t word = r << 20 | g << 10 | bl;
                uint8_t* o = out + size_t(x + k) * 4;
                o[0] = uint8_t(word >> 24);
                o[1] = uint8_t(word >> 16);
                o[2] = uint8_t(word >> 8);
                o[3] = uint8_t(word);
            }
        }
    }
    return true;
}
}  // namespace vxblackmagic
