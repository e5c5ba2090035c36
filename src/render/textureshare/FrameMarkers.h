// The frame markers Unreal Engine writes into the first two texels of a shared frame, and the
// "Timecode" text it sends beside a resource. Pure functions over values and texts, so that
// bad input can only give "not read", never a wrong read.
#pragma once

#include <cstdint>
#include <string>

namespace vxts
{
// The three bytes an RGB10A2 texel carries (red in bits 0-9, green 10-19, blue 20-29): each
// channel's top eight bits.
struct MarkerBytes
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
MarkerBytes DecodeMarkerTexel(uint32_t texel);
// The frame value of the second texel: red << 16 | green << 8 | blue.
int32_t FrameValueOfTexel(uint32_t texel);

// "a:b:c:d:v": exactly five parts, the first four decimal (0..255), the fifth an unsigned number
// (decimal, 0x hexadecimal or 0 octal). False, and both outputs unchanged, for any other text.
bool ParseTimecodeText(const std::string& text, uint8_t bytes[4], int32_t& value);
}  // namespace vxts
