// Field decoding of MIDI messages.
#include "platform_midi/MidiMessage.h"

namespace vxplatform
{
namespace
{
// A full frame is "F0 7F dev 01 01 hr mn sc fr F7": ten bytes, a universal real-time message
// (7F) with the sub-ids 01 01 at bytes 4 and 5. The same sub-ids come under other headers (a
// non-real-time sample dump header, a maker's own message), which carry no timecode. Its data
// bytes are 7-bit; a byte with the top bit set makes it no full frame.
bool ReadFullFrame(const uint8_t* data, size_t size, MidiMessage& out)
{
    if (size != 10 || data[1] != 0x7F || data[3] != 1 || data[4] != 1 || data[9] != 0xF7) return false;
    for (size_t i = 5; i < 9; ++i)
        if (data[i] & 0x80) return false;
    const int32_t hr = data[5];
    const int32_t code = hr < 32 ? 0 : hr < 64 ? 1 : hr < 96 ? 2 : 3;
    out.fullFrame = true;
    out.rateCode = code;
    out.hours = hr - 32 * code;
    out.minutes = data[6];
    out.seconds = data[7];
    out.frames = data[8];
    return true;
}
}

bool DecodeMidiMessage(const uint8_t* data, size_t size, MidiMessage& out)
{
    out = MidiMessage{};
    if (!data || size == 0 || data[0] < 0x80) return false;
    out.bytes.assign(data, data + size);
    const uint8_t first = data[0];
    const int32_t d1 = size > 1 ? (data[1] & 0x7F) : 0;
    const int32_t d2 = size > 2 ? (data[2] & 0x7F) : 0;
    if (first < 0xF0)
    {
        out.status = first & 0xF0;
        out.channel = (first & 0x0F) + 1;
        switch (out.status)
        {
        case 0x80:
        case 0x90:
            out.pitch = d1;
            out.velocity = d2;
            break;
        case 0xA0:
            out.pitch = d1;
            out.value = d2;
            break;
        case 0xB0:
            out.control = d1;
            out.value = d2;
            break;
        case 0xC0:
        case 0xD0:
            out.value = d1;
            break;
        case 0xE0:
            out.value = d2 * 128 + d1;
            break;
        default:
            break;
        }
        return true;
    }
    out.status = first;
    out.channel = 0;
    out.byteOne = d1;
    if (first == 0xF0) ReadFullFrame(data, size, out);
    return true;
}
}
