// EDID blocks for the EDID tests: a valid one-block EDID with its checksum.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace edidtest
{
// The serial (bytes 12 to 15) tells displays of one make and model apart.
inline std::vector<uint8_t> ValidEdid(uint32_t serial = 0)
{
    std::vector<uint8_t> b(128, 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, b.begin());
    b[8] = 0x5A;
    b[9] = 0xE1;
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
    b[18] = 1;
    b[19] = 4;
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += b[i];
    b[127] = static_cast<uint8_t>((256 - sum % 256) % 256);
    return b;
}
}  // namespace edidtest
