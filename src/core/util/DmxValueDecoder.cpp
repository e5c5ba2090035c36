// DMX-in byte decoding with every read checked against the buffer.
#include "core/util/DmxValueDecoder.h"

#include <algorithm>

namespace
{
// True when `count` values of `width` bytes from `index` lie inside the buffer.
bool FitsInBuffer(std::span<const uint8_t> dmxIn, int index, int width, int count)
{
    if (index < 0 || width < 1 || width > DmxMaxValueWidth)
        return false;
    const int64_t end = static_cast<int64_t>(index) + static_cast<int64_t>(width) * count;
    return end <= static_cast<int64_t>(dmxIn.size());
}

uint32_t ReadBigEndian(std::span<const uint8_t> dmxIn, int index, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | dmxIn[static_cast<std::size_t>(index + i)];
    return value;
}

double FullScale(int width)
{
    switch (width)
    {
    case 2: return 65535.0;
    case 3: return 16777215.0;
    case 4: return 4294967296.0;
    default: return 255.0;
    }
}
} // namespace

bool DecodeDmxValue(std::span<const uint8_t> dmxIn, float& out, int index, int width)
{
    if (!FitsInBuffer(dmxIn, index, width, 1))
        return false;
    out = static_cast<float>(ReadBigEndian(dmxIn, index, width));
    return true;
}

bool DecodeDmxValueList(std::span<const uint8_t> dmxIn, std::span<float> out, int index, int width)
{
    const int count = static_cast<int>(out.size());
    if (!FitsInBuffer(dmxIn, index, width, count))
        return false;
    for (int k = 0; k < count; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<float>(ReadBigEndian(dmxIn, index + k * width, width));
    return true;
}

bool DecodeDmxColour(std::span<const uint8_t> dmxIn, std::array<float, 4>& out, int index, int width)
{
    if (!FitsInBuffer(dmxIn, index, width, 4))
        return false;
    const double scale = FullScale(width);
    for (int k = 0; k < 4; ++k)
    {
        const double value = ReadBigEndian(dmxIn, index + k * width, width) / scale;
        out[static_cast<std::size_t>(k)] = static_cast<float>(std::clamp(value, 0.0, 1.0));
    }
    return true;
}
