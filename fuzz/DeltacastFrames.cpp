// Feeds arbitrary bytes to the capture cards' frame conversions both ways: the first bytes
// choose the picture's width and height (odd and tiny ones too) and how far each buffer falls
// short of or goes past the size the layout needs; the rest are the picture. Nothing may be
// read past the bytes given or written past the output, and a conversion into a buffer too
// small for the frame must be refused.
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Conversion = bool (*)(const uint8_t*, size_t, int, int, deltacast::YuvMatrix, uint8_t*, size_t);
using Plain = bool (*)(const uint8_t*, size_t, int, int, uint8_t*, size_t);

bool CallPlain(Plain plain, const uint8_t* src, size_t srcBytes, int width, int height, deltacast::YuvMatrix,
               uint8_t* dst, size_t dstBytes)
{
    return plain(src, srcBytes, width, height, dst, dstBytes);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace deltacast;
    if (size < 5) return 0;
    const int width = (int(data[0]) | (int(data[1] & 0x03) << 8)) - 2;
    const int height = (data[2] & 0x1F) - 1;
    const int srcSlack = int(data[3] & 0x0F) - 8;
    const int dstSlack = int(data[4] & 0x0F) - 8;
    const YuvMatrix matrix = (data[4] & 0x80) ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
    const std::vector<uint8_t> picture(data + 5, data + size);

    struct Way
    {
        size_t (*srcSize)(int, int);
        size_t (*dstSize)(int, int);
        Conversion yuv;
        Plain plain;
    };
    const Way ways[] = {
        {UyvyFrameBytes, RgbaFrameBytes, UyvyToRgba, nullptr}, {RgbaFrameBytes, UyvyFrameBytes, RgbaToUyvy, nullptr},
        {V210FrameBytes, RgbaFrameBytes, V210ToRgba, nullptr}, {RgbaFrameBytes, V210FrameBytes, RgbaToV210, nullptr},
        {BgrFrameBytes, RgbaFrameBytes, nullptr, BgrToRgba},   {RgbaFrameBytes, BgrFrameBytes, nullptr, RgbaToBgr},
    };
    for (const Way& way : ways)
    {
        const size_t needSrc = way.srcSize(width, height);
        const size_t needDst = way.dstSize(width, height);
        // The source: the needed size moved by the slack, filled from the picture bytes; copies
        // of exactly their lengths, so the sanitizer sees any access past their ends.
        const long srcLength = long(needSrc) + srcSlack;
        const long dstLength = long(needDst) + dstSlack;
        std::vector<uint8_t> src(size_t(srcLength > 0 ? srcLength : 0));
        for (size_t i = 0; i < src.size() && !picture.empty(); ++i) src[i] = picture[i % picture.size()];
        std::vector<uint8_t> dst(size_t(dstLength > 0 ? dstLength : 0));
        const bool done = way.yuv ? way.yuv(src.data(), src.size(), width, height, matrix, dst.data(), dst.size())
                                  : CallPlain(way.plain, src.data(), src.size(), width, height, matrix, dst.data(),
                                              dst.size());
        if (done && (needSrc == 0 || needDst == 0 || src.size() < needSrc || dst.size() < needDst)) std::abort();
    }
    (void)MatrixForPicture(width, height);
    return 0;
}
