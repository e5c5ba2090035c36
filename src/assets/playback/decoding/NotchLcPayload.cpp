#include "assets/playback/decoding/NotchLcPayload.h"

namespace
{
uint32_t Word(const uint8_t* data, size_t index)
{
    const uint8_t* p = data + index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

NotchLcPayloadResult ParseNotchLcPayload(const uint8_t* data, size_t size, NotchLcLayout& out)
{
    if (data == nullptr || size < size_t(kNotchLcHeaderWords) * 4) return NotchLcPayload_TooShort;
    NotchLcLayout l;
    l.width = Word(data, 0);
    l.height = Word(data, 1);
    if (l.width == 0 || l.height == 0 || l.width > kNotchLcMaxSide || l.height > kNotchLcMaxSide)
        return NotchLcPayload_BadDimensions;
    l.hasAlpha = Word(data, 4) != Word(data, 5);
    l.uploadBytes = Word(data, 9);
    // The upload reads W[9] bytes from the payload and writes them into a buffer of
    // width x height x 4 bytes: both must hold them.
    if (uint64_t(l.uploadBytes) > size) return NotchLcPayload_UploadPastData;
    if (uint64_t(l.uploadBytes) > uint64_t(l.width) * l.height * 4) return NotchLcPayload_UploadTooLarge;

    l.blocksX = (l.width + 3) / 4;
    l.blocksY = (l.height + 3) / 4;
    l.chromaBlocksX = (l.width + 15) / 16;
    l.chromaBlocksY = (l.height + 15) / 16;
    const uint64_t chromaBlocks = uint64_t(l.chromaBlocksX) * l.chromaBlocksY;
    const uint64_t rows = kNotchLcHeaderWords;
    const uint64_t chromaOffsets = rows + l.blocksY;
    const uint64_t lumaControl = chromaOffsets + chromaBlocks;
    const uint64_t alphaControl = lumaControl + 16 * chromaBlocks;
    const uint64_t chromaData = alphaControl + (l.hasAlpha ? 2 * chromaBlocks : 0);
    if (chromaData * 4 > l.uploadBytes) return NotchLcPayload_TablesPastUpload;
    l.lumaRowDataOffset = uint32_t(rows);
    l.chromaOffsetDataOffset = uint32_t(chromaOffsets);
    l.lumaControlDataOffset = uint32_t(lumaControl);
    l.alphaControlWordOffset = uint32_t(alphaControl);
    l.chromaDataOffset = uint32_t(chromaData);
    out = l;
    return NotchLcPayload_Ok;
}

const char* NotchLcPayloadResultText(NotchLcPayloadResult result)
{
    switch (result)
    {
    case NotchLcPayload_Ok: return "ok";
    case NotchLcPayload_TooShort: return "shorter than its header";
    case NotchLcPayload_BadDimensions: return "picture size out of range";
    case NotchLcPayload_UploadPastData: return "upload size beyond the payload";
    case NotchLcPayload_UploadTooLarge: return "upload size beyond width x height x 4";
    case NotchLcPayload_TablesPastUpload: return "block tables beyond the upload size";
    }
    return "unknown";
}
