// NotchLC frames for the playback tests and benchmarks, encoded here from RGBA pictures (no
// encoder of the format is at hand): the payload of 32-bit words the GPU decoder and ffmpeg's
// NotchLC decoder read, and the packet around it (16-byte header, payload stored as it is).
// The encoder aims at a faithful picture but is simple: what matters is that every coding
// choice of the format (bits per luma row 1 to 4, all chroma block patterns, the three alpha
// codes) appears in its output, so that two decoders can be held against each other.
#pragma once

#include <cstdint>
#include <vector>

namespace vxtest
{
struct NotchLcEncodeOptions
{
    bool alpha = false;
    // Luma rows take 1 to 4 bits by position (every width appears); else 4 bits everywhere.
    bool mixedLumaBits = true;
    // Chroma blocks take the patterns 0, 0b0101, 0b1010 and 0b1111 in turn; else pattern 0.
    bool mixedChromaPatterns = true;
    // Every chroma set one colour (all weights 0, minimum = maximum = the mean): decoders that
    // place control points differently still agree on such frames.
    bool flatChroma = false;
};

// rgba: width x height pixels, 4 bytes each, rows top first.
std::vector<uint8_t> EncodeNotchLcPayload(const uint8_t* rgba, int width, int height,
                                          const NotchLcEncodeOptions& options = {});
// The packet: the tag, payload size, stored size, method 2 (stored), then the payload.
std::vector<uint8_t> NotchLcStoredPacket(const std::vector<uint8_t>& payload);
// A picture for the codec tests: colour ramps with a diagonal stripe, alpha a radial ramp
// with fully clear and fully opaque regions; seed shifts it so frames differ.
// coarseAlpha: alpha only 0 or 255, constant over each aligned 4x4 block.
std::vector<uint8_t> NotchLcTestPicture(int width, int height, int seed, bool coarseAlpha = false);
}  // namespace vxtest
