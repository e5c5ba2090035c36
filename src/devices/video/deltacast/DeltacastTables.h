// The texts and pictures of the Deltacast library's numbers: channel types, video standards
// (with their picture size and rate), result codes and SDI interfaces.
#pragma once

#include <cstdint>

namespace deltacast
{
const char* ChannelTypeName(uint32_t type);
const char* VideoStandardName(uint32_t standard);
const char* ErrorText(int code);
const char* InterfaceName(uint32_t interfaceCode);

struct StandardPicture
{
    int width = 0, height = 0, rate = 0;  // rate 0 for the SD standards
};
// False for standards whose picture this system does not know (it then keeps the last one).
bool PictureOfStandard(uint32_t standard, StandardPicture& out);
// The interlaced and segmented-frame standards.
bool IsInterlacedStandard(uint32_t standard);
// The pictures a second a standard's timecode counts: its frames, never its fields (an
// interlaced 50 Hz picture counts 25), and 25 or 30 for the SD standards, whose picture has no
// rate of its own here. 0 for a standard without a known picture.
int TimecodeFramesPerSecond(uint32_t standard);
}  // namespace deltacast
