// HAP frames: the texture description of a HAP stream and the unwrapping of a frame's sections
// (plain, Snappy, or chunked through decode instructions) into the GPU's block-compressed
// texture data. Every offset and length read from a frame is checked against the frame before
// use; a malformed frame gives HapResult_BadFrame and its buffers are not to be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct AVCodecContext;
struct HpAVPacket;

// Result codes of the unwrapping functions.
enum HapResult : int
{
    HapResult_Success = 0,
    HapResult_NoSuchTexture = 1,
    HapResult_BufferTooSmall = 2,
    HapResult_BadFrame = 3,
    HapResult_InternalError = 4,
};

// The HAP format value of a texture section (its low type nibble); the GL internal format of
// its upload is the same number except for scaled YCoCg, which goes up as DXT5.
enum HapFormat : unsigned
{
    HapFormat_None = 0,
    HapFormat_YCoCgDxt5 = 1,
    HapFormat_RgbDxt1 = 0x83F0,   // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
    HapFormat_RgbaDxt5 = 0x83F3,  // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
    HapFormat_AlphaRgtc1 = 0x8DBB,  // GL_COMPRESSED_RED_RGTC1
    HapFormat_RgbaBptc = 0x8E8C,  // GL_COMPRESSED_RGBA_BPTC_UNORM
};

// A four-character code as FFmpeg stores codec tags (first character in the low byte).
constexpr std::uint32_t HapCodecTag(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
constexpr std::uint32_t kHapTagHap1 = HapCodecTag('H', 'a', 'p', '1');  // DXT1
constexpr std::uint32_t kHapTagHap5 = HapCodecTag('H', 'a', 'p', '5');  // DXT5 (HAP alpha)
constexpr std::uint32_t kHapTagHapA = HapCodecTag('H', 'a', 'p', 'A');  // RGTC1 alpha only
constexpr std::uint32_t kHapTagHapY = HapCodecTag('H', 'a', 'p', 'Y');  // scaled YCoCg DXT5 (HAP Q)
constexpr std::uint32_t kHapTagHapM = HapCodecTag('H', 'a', 'p', 'M');  // HAP Q + RGTC1 alpha

// One per HAP stream.
struct HapTextureInfo
{
    int textureCount = 1;  // 2 for HapM
    int width = 0, height = 0;
    int paddedWidth = 0, paddedHeight = 0;  // rounded up to a multiple of 4
    std::uint64_t decompressedSize[2] = {0, 0};  // block data bytes per texture
    bool alphaOnly = false;  // the last texture is RGTC1
    int glInternalFormat[2] = {0, 0};  // upload format per texture
};

// From the codec context's tag, width and height. Throws std::runtime_error "Unhandled HAP
// codec tab" for a tag outside the five HAP tags.
std::unique_ptr<HapTextureInfo> MakeHapTextureInfo(const AVCodecContext* codec);
std::unique_ptr<HapTextureInfo> MakeHapTextureInfo(std::uint32_t codecTag, int width, int height);

// Section `index` of a frame: 0 for a single-texture frame, 0 or 1 inside a multiple-images
// container. On success *section points into frame, *length counts the bytes after its header.
int HapGetSection(const std::uint8_t* frame, std::size_t frameSize, unsigned index,
                  const std::uint8_t** section, std::size_t* length, unsigned* type);

// Decodes one texture section into output (capacity bytes); *bytesUsed and *hapFormat are
// written on success (hapFormat also on most failures, 0 when the nibble is unknown).
int HapDecodeTexture(const std::uint8_t* section, std::size_t length, unsigned type, std::uint8_t* output,
                     std::size_t capacity, std::size_t* bytesUsed, unsigned* hapFormat);

// One chunk of a chunked texture; each writes only its own destination range and result.
struct HapChunk
{
    int result = HapResult_Success;
    unsigned compressor = 0;  // 0x0A none, 0x0B Snappy
    const std::uint8_t* source = nullptr;
    std::size_t sourceSize = 0;
    std::uint8_t* destination = nullptr;
    std::size_t destinationSize = 0;
};

void HapDecodeChunk(HapChunk* chunks, unsigned index);
using HapChunkFunction = void (*)(HapChunk* chunks, unsigned index);
// function(chunks, i) for i in 0..count-1 on the worker pool; one chunk runs on the caller.
void ParallelChunks(HapChunkFunction function, HapChunk* chunks, unsigned count);

// A destination buffer of one texture of a frame.
struct HapOutputBuffer
{
    std::uint8_t* data = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t used = 0;  // written on success
};

// The decoder thread's step for one frame: section i decoded into outputs[i] for every texture
// of the stream (outputs needs info.textureCount entries). Stops at the first non-zero result.
int HapUnwrapFrame(const std::uint8_t* frame, std::size_t frameSize, const HapTextureInfo& info,
                   std::span<HapOutputBuffer> outputs);
// The same into a packet's buffers, which must hold info.textureCount buffers of at least
// info.decompressedSize[i] bytes; the packet's sizes become the bytes used.
int HapUnwrapPacket(const std::uint8_t* frame, std::size_t frameSize, const HapTextureInfo& info, HpAVPacket& packet);
