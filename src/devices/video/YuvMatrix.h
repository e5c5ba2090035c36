// The colour matrix of a video picture's YUV, chosen by the picture's size: wider than 720 or
// taller than 576 pixels is HD and takes BT.709, anything up to 720 × 576 is SD and takes
// BT.601. Both limited range (8-bit Y 16–235, Cb and Cr 16–240 about 128). Every path that
// packs or unpacks a picture's YUV (the Deltacast output and capture, on the GPU and the CPU,
// and the Blackmagic capture) asks here, so that a picture sent and received at one size
// meets the same matrix both ways, as an HD or SD peer on the cable expects.
#pragma once

namespace vxvideo
{
enum class YuvMatrix
{
    Bt601,
    Bt709,
};

constexpr bool IsHdPicture(int width, int height) { return width > 720 || height > 576; }

constexpr YuvMatrix MatrixForPicture(int width, int height)
{
    return IsHdPicture(width, height) ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
}

// The luma weights of red and blue, Kr and Kb (green's is 1 − Kr − Kb); the colour-difference
// scales follow from them, so both directions are derived from these two numbers.
struct LumaWeights
{
    double kr;
    double kb;
};

constexpr LumaWeights WeightsOf(YuvMatrix matrix)
{
    return matrix == YuvMatrix::Bt709 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

constexpr LumaWeights WeightsForPicture(int width, int height) { return WeightsOf(MatrixForPicture(width, height)); }
}  // namespace vxvideo
