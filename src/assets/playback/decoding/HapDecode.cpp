// HAP texture descriptions and frame unwrapping. A frame is a tree of sections (4- or 8-byte
// headers); everything read from it is checked against the bytes actually present.
#include "assets/playback/decoding/HapDecode.h"

#include "assets/playback/decoding/HpAVPacket.h"
#include "platform/ParallelFor.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <snappy.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
constexpr unsigned kCompressorNone = 0xA0;
constexpr unsigned kCompressorSnappy = 0xB0;
constexpr unsigned kCompressorComplex = 0xC0;
constexpr unsigned kSectionDecodeInstructions = 0x01;
constexpr unsigned kSectionChunkCompressors = 0x02;
constexpr unsigned kSectionChunkSizes = 0x03;
constexpr unsigned kSectionChunkOffsets = 0x04;
constexpr unsigned kSectionMultipleImages = 0x0D;
constexpr unsigned kChunkNone = 0x0A;
constexpr unsigned kChunkSnappy = 0x0B;

std::uint32_t ReadU24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads the header at p (available bytes); false when the header itself does not fit.
bool ReadHeader(const std::uint8_t* p, std::size_t available, std::size_t* length, std::size_t* headerSize,
                unsigned* type)
{
    if (available < 4) return false;
    std::size_t len = ReadU24(p);
    std::size_t header = 4;
    if (len == 0)
    {
        if (available < 8) return false;
        len = ReadU32(p + 4);
        header = 8;
    }
    *length = len;
    *headerSize = header;
    *type = p[3];
    return true;
}

// A header whose section also fits in what is available.
bool ReadSection(const std::uint8_t* p, std::size_t available, std::size_t* length, std::size_t* headerSize,
                 unsigned* type)
{
    if (!ReadHeader(p, available, length, headerSize, type)) return false;
    return *length <= available - *headerSize;
}

unsigned FormatOfNibble(unsigned nibble)
{
    switch (nibble)
    {
    case 0x1: return HapFormat_AlphaRgtc1;
    case 0xB: return HapFormat_RgbDxt1;
    case 0xC: return HapFormat_RgbaBptc;
    case 0xE: return HapFormat_RgbaDxt5;
    case 0xF: return HapFormat_YCoCgDxt5;
    default: return HapFormat_None;
    }
}

unsigned UploadFormat(unsigned hapFormat) { return hapFormat == HapFormat_YCoCgDxt5 ? HapFormat_RgbaDxt5 : hapFormat; }

int DecodeComplex(const std::uint8_t* section, std::size_t length, std::uint8_t* output, std::size_t capacity,
                  std::size_t* bytesUsed)
{
    std::size_t containerLength = 0, containerHeader = 0;
    unsigned containerType = 0;
    if (!ReadSection(section, length, &containerLength, &containerHeader, &containerType)) return HapResult_BadFrame;
    if (containerType != kSectionDecodeInstructions || containerLength == 0) return HapResult_BadFrame;

    const std::uint8_t* compressors = nullptr;
    const std::uint8_t* sizes = nullptr;
    const std::uint8_t* offsets = nullptr;
    std::size_t compressorCount = 0, sizeCount = 0, offsetCount = 0;
    std::size_t chunkCount = 0;
    const std::uint8_t* p = section + containerHeader;
    std::size_t remaining = containerLength;
    while (remaining > 0)
    {
        std::size_t len = 0, header = 0;
        unsigned type = 0;
        if (!ReadSection(p, remaining, &len, &header, &type)) return HapResult_BadFrame;
        const std::uint8_t* data = p + header;
        std::size_t count = 0;
        if (type == kSectionChunkCompressors)
        {
            compressors = data;
            count = compressorCount = len;
        }
        else if (type == kSectionChunkSizes)
        {
            sizes = data;
            count = sizeCount = len / 4;
        }
        else if (type == kSectionChunkOffsets)
        {
            offsets = data;
            count = offsetCount = len / 4;
        }
        if (count != 0)
        {
            if (chunkCount == 0)
                chunkCount = count;
            else if (count != chunkCount)
                return HapResult_BadFrame;
        }
        p += header + len;
        remaining -= header + len;
    }
    if (!compressors || !sizes) return HapResult_BadFrame;
    if (chunkCount == 0)
    {
        *bytesUsed = 0;
        return HapResult_Success;
    }
    // An empty table next to a filled one would be read past its end.
    if (compressorCount != chunkCount || sizeCount != chunkCount || (offsets && offsetCount != chunkCount))
        return HapResult_BadFrame;

    // The chunk data follow the container; every chunk must lie inside them.
    const std::uint8_t* chunkData = section + containerHeader + containerLength;
    const std::uint64_t chunkDataSize = length - containerHeader - containerLength;

    std::vector<HapChunk> chunks;
    try
    {
        chunks.resize(chunkCount);
    }
    catch (const std::bad_alloc&)
    {
        return HapResult_InternalError;
    }
    std::uint64_t runningOffset = 0;
    std::uint64_t outputOffset = 0;
    for (std::size_t i = 0; i < chunkCount; ++i)
    {
        HapChunk& chunk = chunks[i];
        chunk.compressor = compressors[i];
        const std::uint64_t size = ReadU32(sizes + 4 * i);
        const std::uint64_t offset = offsets ? ReadU32(offsets + 4 * i) : runningOffset;
        runningOffset += size;
        if (offset > chunkDataSize || size > chunkDataSize - offset) return HapResult_BadFrame;
        chunk.source = chunkData + offset;
        chunk.sourceSize = static_cast<std::size_t>(size);
        std::size_t destinationSize = chunk.sourceSize;
        if (chunk.compressor == kChunkSnappy)
        {
            if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(chunk.source), chunk.sourceSize,
                                               &destinationSize))
                return HapResult_BadFrame;
        }
        chunk.destinationSize = destinationSize;
        outputOffset += destinationSize;
        // Checked as we go so that a lying length can neither overflow the sum nor place a
        // destination outside the output.
        if (outputOffset > capacity) return HapResult_BufferTooSmall;
        chunk.destination = output + (outputOffset - destinationSize);
    }
    *bytesUsed = static_cast<std::size_t>(outputOffset);

    if (chunkCount == 1)
        HapDecodeChunk(chunks.data(), 0);
    else
        ParallelChunks(HapDecodeChunk, chunks.data(), static_cast<unsigned>(chunkCount));
    for (const HapChunk& chunk : chunks)
        if (chunk.result != HapResult_Success) return chunk.result;
    return HapResult_Success;
}
}  // namespace

std::unique_ptr<HapTextureInfo> MakeHapTextureInfo(const AVCodecContext* codec)
{
    if (!codec) throw std::runtime_error("Unhandled HAP codec tab");
    return MakeHapTextureInfo(codec->codec_tag, codec->width, codec->height);
}

std::unique_ptr<HapTextureInfo> MakeHapTextureInfo(std::uint32_t codecTag, int width, int height)
{
    auto info = std::make_unique<HapTextureInfo>();
    info->width = width;
    info->height = height;
    info->paddedWidth = (width + 3) / 4 * 4;
    info->paddedHeight = (height + 3) / 4 * 4;
    unsigned formats[2] = {0, 0};
    switch (codecTag)
    {
    case kHapTagHap1: formats[0] = HapFormat_RgbDxt1; break;
    case kHapTagHap5: formats[0] = HapFormat_RgbaDxt5; break;
    case kHapTagHapA: formats[0] = HapFormat_AlphaRgtc1; break;
    case kHapTagHapY: formats[0] = HapFormat_RgbaDxt5; break;
    case kHapTagHapM:
        formats[0] = HapFormat_RgbaDxt5;
        formats[1] = HapFormat_AlphaRgtc1;
        info->textureCount = 2;
        break;
    default: throw std::runtime_error("Unhandled HAP codec tab");
    }
    for (int i = 0; i < info->textureCount; ++i)
    {
        info->alphaOnly = formats[i] == HapFormat_AlphaRgtc1;
        std::uint64_t bitsPerPixel = 0;
        if (formats[i] == HapFormat_RgbaDxt5)
            bitsPerPixel = 8;
        else if (formats[i] == HapFormat_RgbDxt1 || formats[i] == HapFormat_AlphaRgtc1)
            bitsPerPixel = 4;
        else
            throw std::runtime_error("Invalid texture format");
        info->glInternalFormat[i] = static_cast<int>(formats[i]);
        info->decompressedSize[i] = bitsPerPixel * static_cast<std::uint64_t>(info->paddedWidth) / 8 *
                                    static_cast<std::uint64_t>(info->paddedHeight);
    }
    return info;
}

int HapGetSection(const std::uint8_t* frame, std::size_t frameSize, unsigned index, const std::uint8_t** section,
                  std::size_t* length, unsigned* type)
{
    *section = nullptr;
    *length = 0;
    *type = 0;
    if (!frame || frameSize <= 3) return HapResult_BadFrame;
    std::size_t len = 0, header = 0;
    unsigned sectionType = 0;
    if (!ReadSection(frame, frameSize, &len, &header, &sectionType)) return HapResult_BadFrame;

    if (sectionType == kSectionMultipleImages)
    {
        const std::uint8_t* data = frame + header;
        std::size_t position = 0;
        std::size_t innerLength = 0, innerHeader = 0;
        unsigned innerType = 0;
        for (unsigned i = 0; i <= index; ++i)
        {
            if (i > 0) position += innerHeader + innerLength;
            if (position >= len) return HapResult_NoSuchTexture;
            const std::size_t remaining = len - position;
            if (remaining < 4) return HapResult_BadFrame;
            if (!ReadSection(data + position, remaining, &innerLength, &innerHeader, &innerType))
                return HapResult_BadFrame;
        }
        *section = data + position + innerHeader;
        *length = innerLength;
        *type = innerType;
        return HapResult_Success;
    }
    if (index != 0) return HapResult_NoSuchTexture;
    *section = frame + header;
    *length = len;
    *type = sectionType;
    return HapResult_Success;
}

int HapDecodeTexture(const std::uint8_t* section, std::size_t length, unsigned type, std::uint8_t* output,
                     std::size_t capacity, std::size_t* bytesUsed, unsigned* hapFormat)
{
    const unsigned format = FormatOfNibble(type & 0x0F);
    if (hapFormat) *hapFormat = format;
    if (format == HapFormat_None) return HapResult_BadFrame;
    if (!section && length > 0) return HapResult_BadFrame;

    std::size_t used = 0;
    switch (type & 0xF0)
    {
    case kCompressorNone:
        if (capacity < length) return HapResult_BufferTooSmall;
        if (length > 0) std::memcpy(output, section, length);
        used = length;
        break;
    case kCompressorSnappy:
    {
        std::size_t uncompressed = 0;
        if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(section), length, &uncompressed))
            return HapResult_InternalError;
        if (capacity < uncompressed) return HapResult_BufferTooSmall;
        if (!snappy::RawUncompress(reinterpret_cast<const char*>(section), length, reinterpret_cast<char*>(output)))
            return HapResult_InternalError;
        used = uncompressed;
        break;
    }
    case kCompressorComplex:
    {
        if (length < 4) return HapResult_BadFrame;
        const int result = DecodeComplex(section, length, output, capacity, &used);
        if (result != HapResult_Success) return result;
        break;
    }
    default: return HapResult_BadFrame;
    }
    if (bytesUsed) *bytesUsed = used;
    return HapResult_Success;
}

void HapDecodeChunk(HapChunk* chunks, unsigned index)
{
    HapChunk& chunk = chunks[index];
    if (chunk.compressor == kChunkSnappy)
    {
        // The destination size is the chunk's own declared length, so Snappy cannot write past it.
        const bool ok = snappy::RawUncompress(reinterpret_cast<const char*>(chunk.source), chunk.sourceSize,
                                              reinterpret_cast<char*>(chunk.destination));
        chunk.result = ok ? HapResult_Success : HapResult_BadFrame;
    }
    else if (chunk.compressor == kChunkNone)
    {
        if (chunk.sourceSize > 0) std::memcpy(chunk.destination, chunk.source, chunk.sourceSize);
        chunk.result = HapResult_Success;
    }
    else
    {
        chunk.result = HapResult_BadFrame;
    }
}

void ParallelChunks(HapChunkFunction function, HapChunk* chunks, unsigned count)
{
    if (count == 0) return;
    if (count == 1)
    {
        function(chunks, 0);
        return;
    }
    vxplatform::ParallelFor(count, [&](std::size_t i) { function(chunks, static_cast<unsigned>(i)); });
}

int HapUnwrapFrame(const std::uint8_t* frame, std::size_t frameSize, const HapTextureInfo& info,
                   std::span<HapOutputBuffer> outputs)
{
    if (info.textureCount < 1 || info.textureCount > 2 || outputs.size() < static_cast<std::size_t>(info.textureCount))
        return HapResult_InternalError;
    for (int i = 0; i < info.textureCount; ++i)
    {
        HapOutputBuffer& out = outputs[static_cast<std::size_t>(i)];
        if (!out.data) return HapResult_InternalError;
        const std::uint8_t* section = nullptr;
        std::size_t length = 0;
        unsigned type = 0;
        int result = HapGetSection(frame, frameSize, static_cast<unsigned>(i), &section, &length, &type);
        if (result != HapResult_Success) return result;
        std::size_t used = 0;
        unsigned format = 0;
        result = HapDecodeTexture(section, length, type, out.data, static_cast<std::size_t>(out.capacity), &used, &format);
        if (result != HapResult_Success) return result;
        // A texture that does not fill the stream's padded size exactly (or holds another
        // block format) would be uploaded as stale or misread blocks.
        if (used != info.decompressedSize[i] || static_cast<int>(UploadFormat(format)) != info.glInternalFormat[i])
            return HapResult_BadFrame;
        out.used = used;
    }
    return HapResult_Success;
}

int HapUnwrapPacket(const std::uint8_t* frame, std::size_t frameSize, const HapTextureInfo& info, HpAVPacket& packet)
{
    const std::size_t count = static_cast<std::size_t>(info.textureCount);
    if (count < 1 || count > 2 || packet.buffers.size() < count || packet.capacities.size() < count ||
        packet.sizes.size() < count)
        return HapResult_InternalError;
    HapOutputBuffer outputs[2];
    for (std::size_t i = 0; i < count; ++i) outputs[i] = {packet.buffers[i], packet.capacities[i], 0};
    const int result = HapUnwrapFrame(frame, frameSize, info, std::span<HapOutputBuffer>(outputs, count));
    if (result != HapResult_Success) return result;
    for (std::size_t i = 0; i < count; ++i) packet.sizes[i] = outputs[i].used;
    return HapResult_Success;
}
