// The card buffer layouts to and from 8-bit RGBA pictures, on the CPU. Every function works on
// whole frames given as (bytes, length) and checks sizes before it reads or writes: a frame
// that does not fit its buffer is refused (false) and nothing is written.
//
// Layouts (rows top first, as the card sends and expects them):
// - UYVY, 8-bit 4:2:2: per pair of pixels U, Y0, V, Y1; width × 2 bytes a row.
// - v210, 10-bit 4:2:2: six pixels in four little-endian 32-bit words, three 10-bit samples a
//   word (Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5); rows padded to 128 bytes.
// - BGR, 24-bit: blue, green, red a pixel; width × 3 bytes a row.
// - RGBA: red, green, blue, alpha; width × 4 bytes a row.
//
// YUV is limited range. One matrix is used both ways, chosen by picture size (YuvMatrix.h):
// BT.709 for HD and larger, BT.601 for standard definition. Each pixel keeps its own luma sample (Y0 for the
// even column, Y1 for the odd one); a pair shares the chroma, which packing takes as the mean
// of the pair's two.
#pragma once

#include "devices/video/YuvMatrix.h"

#include <cstddef>
#include <cstdint>

namespace deltacast
{
// BT.709 above 720 × 576, BT.601 up to it: the rule of every video path.
using vxvideo::MatrixForPicture;
using vxvideo::YuvMatrix;

// Buffer sizes in bytes; 0 when the size cannot hold that layout (width odd for the 4:2:2
// layouts, width or height not positive).
size_t UyvyFrameBytes(int width, int height);
size_t V210RowBytes(int width);
size_t V210FrameBytes(int width, int height);
size_t BgrFrameBytes(int width, int height);
size_t RgbaFrameBytes(int width, int height);

bool UyvyToRgba(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes);
bool RgbaToUyvy(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes);
bool V210ToRgba(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes);
bool RgbaToV210(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes);
bool BgrToRgba(const uint8_t* src, size_t srcBytes, int width, int height, uint8_t* dst, size_t dstBytes);
bool RgbaToBgr(const uint8_t* src, size_t srcBytes, int width, int height, uint8_t* dst, size_t dstBytes);
}  // namespace deltacast
