// Feeds arbitrary bytes to the capture cards' 10-bit YUV conversion: the first bytes choose
// the picture's width, height and row bytes (row bytes that may be short of a row, buffers
// that may end early), the rest are the picture. Nothing may be read past the bytes given or
// written past the output.
#include "devices/video/blackmagic/DeckLinkFrameConversion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 6) return 0;
    const int width = int(data[0]) | (int(data[1] & 0x07) << 8);
    const int height = 1 + (data[2] & 0x1F);
    const int srcRow = int(data[3]) * 4 + (data[4] & 0x03);
    const int dstRow = width * 4 + (data[5] & 0x0F) - 4;
    // Copies of exactly their lengths, so the sanitizer sees any access past their ends.
    const std::vector<uint8_t> src(data + 6, data + size);
    std::vector<uint8_t> dst(std::size_t(std::max(dstRow, 0)) * std::size_t(height) / 2 + std::size_t(data[5]));
    (void)vxblackmagic::ConvertV210ToR210(src.data(), src.size(), srcRow, width, height, dst.data(), dst.size(), dstRow);
    (void)vxblackmagic::PixelFormatFromDetectedFlags(uint32_t(data[0]) | uint32_t(data[1]) << 8);
    return 0;
}
