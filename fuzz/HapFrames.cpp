// HAP frames from hostile files: the first three bytes choose the codec tag and the frame size,
// the rest is the frame, unwrapped into buffers of exactly the stream's texture sizes. Any read
// or write outside the frame or the buffers is a finding; a success must fill every texture.
#include "assets/playback/decoding/HapDecode.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    static const std::uint32_t tags[] = {kHapTagHap1, kHapTagHap5, kHapTagHapA, kHapTagHapY, kHapTagHapM};
    const std::uint32_t tag = tags[data[0] % 5];
    const int width = 4 * (1 + data[1] % 16), height = 4 * (1 + data[2] % 16);
    const auto info = MakeHapTextureInfo(tag, width, height);
    std::vector<std::uint8_t> buffers[2];
    HapOutputBuffer outputs[2];
    for (int i = 0; i < info->textureCount; ++i)
    {
        buffers[i].resize(info->decompressedSize[i]);
        outputs[i] = {buffers[i].data(), buffers[i].size(), 0};
    }
    const int result = HapUnwrapFrame(data + 3, size - 3, *info, std::span<HapOutputBuffer>(outputs, info->textureCount));
    if (result < 0 || result > 4) std::abort();
    if (result == 0)
        for (int i = 0; i < info->textureCount; ++i)
            if (outputs[i].used != info->decompressedSize[i]) std::abort();
    return 0;
}
