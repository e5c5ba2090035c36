// The layout of one NotchLC payload (the frame after its outer compression is removed): the
// header words, the block counts and the word offsets of the tables the GPU decoder reads.
// Pure over (bytes, length): nothing is read outside the given bytes, so hostile files can be
// fed to it directly.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest picture side accepted; beyond it neither the textures nor the payload buffer are made.
inline constexpr uint32_t kNotchLcMaxSide = 16384;
// Header words at the start of every payload.
inline constexpr uint32_t kNotchLcHeaderWords = 10;

enum NotchLcPayloadResult : int
{
    NotchLcPayload_Ok = 0,
    NotchLcPayload_TooShort = 1,          // fewer bytes than the header words
    NotchLcPayload_BadDimensions = 2,     // a side of 0 or above kNotchLcMaxSide
    NotchLcPayload_UploadPastData = 3,    // W[9] larger than the bytes there are
    NotchLcPayload_UploadTooLarge = 4,    // W[9] larger than width x height x 4
    NotchLcPayload_TablesPastUpload = 5,  // the offset tables do not fit in the W[9] bytes
};

struct NotchLcLayout
{
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    uint32_t blocksX = 0, blocksY = 0;              // 4x4 luma blocks
    uint32_t chromaBlocksX = 0, chromaBlocksY = 0;  // 16x16 chroma blocks
    // Word offsets into the payload.
    uint32_t lumaRowDataOffset = 0;
    uint32_t chromaOffsetDataOffset = 0;
    uint32_t lumaControlDataOffset = 0;
    uint32_t alphaControlWordOffset = 0;
    uint32_t chromaDataOffset = 0;
    // Bytes of the payload the decoder uploads (W[9]).
    uint32_t uploadBytes = 0;
};

// Reads and checks the header of a payload of size bytes; out is filled only on success.
NotchLcPayloadResult ParseNotchLcPayload(const uint8_t* data, size_t size, NotchLcLayout& out);
// A short text for a log line.
const char* NotchLcPayloadResultText(NotchLcPayloadResult result);
