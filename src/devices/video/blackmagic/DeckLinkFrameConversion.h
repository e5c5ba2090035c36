// The frame conversions of the Blackmagic capture that run on the CPU, pure over bytes: the
// 10-bit YUV (v210) to 10-bit RGB (r210) conversion that 10-bit YUV frames go through before
// the GPU unpacks them, the colour matrix both it and the 8-bit YUV unpack use, and the pixel
// format a detected signal calls for.
#pragma once

#include "devices/video/YuvMatrix.h"

#include <cstddef>
#include <cstdint>

namespace vxblackmagic
{
// Pictures wider than 720 or taller than 576 pixels are HD and take BT.709; smaller ones are
// SD and take BT.601. Both limited range: the rule of every video path (YuvMatrix.h).
bool IsHdPicture(int width, int height);

// The luma weights of the matrix a picture of this size takes.
using LumaWeights = vxvideo::LumaWeights;
LumaWeights MatrixWeights(int width, int height);

// The pixel format the detected flags of a format change call for: RGB 4:4:4 before YCbCr
// 4:2:2, 8-bit depth before 10-bit; 0 for any other combination (12-bit, no colour space).
uint32_t PixelFormatFromDetectedFlags(uint32_t detectedFlags);

// A v210 picture (rows of srcRowBytes, six pixels per 16 bytes) into r210 words (big-endian,
// rows of dstRowBytes). Chroma is shared by the two pixels of each pair. False, with nothing
// written, when a size is not positive, the width is odd, a row does not fit its row bytes or
// either buffer is shorter than its rows.
bool ConvertV210ToR210(const uint8_t* src, size_t srcSize, int srcRowBytes, int width, int height, uint8_t* dst,
                       size_t dstSize, int dstRowBytes);
// The same through a given matrix: a band of rows of a larger picture takes the picture's.
bool ConvertV210ToR210(const uint8_t* src, size_t srcSize, int srcRowBytes, int width, int height, uint8_t* dst,
                       size_t dstSize, int dstRowBytes, LumaWeights weights);
}  // namespace vxblackmagic
