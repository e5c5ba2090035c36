#include "devices/tracking/mosys/F4Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxmosys
{
namespace
{
int32_t ReadS24(const uint8_t* p)
{
    int32_t v = (int32_t(p[0]) << 16) | (int32_t(p[1]) << 8) | int32_t(p[2]);
    if (v & 0x800000) v -= 0x1000000;
    return v;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t((uint32_t(p[0]) << 8) | uint32_t(p[1])); }

void WriteS24(std::vector<uint8_t>& out, double value)
{
    const double r = std::isfinite(value) ? std::round(value) : 0.0;
    const uint32_t u = uint32_t(int32_t(std::clamp(r, -8388608.0, 8388607.0))) & 0xFFFFFF;
    out.push_back(uint8_t(u >> 16));
    out.push_back(uint8_t(u >> 8));
    out.push_back(uint8_t(u));
}
void WriteU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
uint8_t Checksum(const uint8_t* bytes)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < kF4Length; ++i) sum += bytes[i];
    return uint8_t((0x40u - sum) & 0xFFu);
}
}  // namespace

F4Result DecodeF4(const uint8_t* bytes, std::size_t length, F4Frame& out)
{
    if (!bytes || length < kF4Length) return F4Result_Short;
    if (bytes[0] != kF4Header) return F4Result_NotF4;
    if (Checksum(bytes) != bytes[34]) return F4Result_BadChecksum;
    F4Frame f;
    f.cameraId = bytes[1];
    f.frameCounter = ReadU16(bytes + 2);
    f.rateCode = uint8_t(bytes[4] >> 5);
    f.hours = bytes[4] & 0x1F;
    f.minutes = bytes[5];
    f.seconds = bytes[6];
    f.frames = bytes[7];
    if (f.hours > 23 || f.minutes > 59 || f.seconds > 59 || f.frames > 59) return F4Result_BadTimecode;
    f.pan = float(ReadS24(bytes + 8)) * 3.0517578125e-05f;
    f.tilt = float(ReadS24(bytes + 11)) * 3.0517578125e-05f;
    f.roll = float(ReadS24(bytes + 14)) * 3.0517578125e-05f;
    f.x = float(ReadS24(bytes + 17)) / 64000.0f;
    f.y = float(ReadS24(bytes + 20)) / 64000.0f;
    f.z = float(ReadS24(bytes + 23)) / 64000.0f;
    f.focus = ReadU16(bytes + 26);
    f.zoom = ReadU16(bytes + 28);
    const uint32_t bits = (uint32_t(bytes[30]) << 24) | (uint32_t(bytes[31]) << 16) | (uint32_t(bytes[32]) << 8) |
                          uint32_t(bytes[33]);
    std::memcpy(&f.k1, &bits, sizeof bits);
    out = f;
    return F4Result_Ok;
}

const char* DescribeF4Result(F4Result result)
{
    switch (result)
    {
    case F4Result_Ok: return "accepted";
    case F4Result_Short: return "shorter than an F4 frame";
    case F4Result_NotF4: return "not an F4 frame";
    case F4Result_BadChecksum: return "wrong checksum";
    case F4Result_BadTimecode: return "timecode out of range";
    }
    return "refused";
}

std::vector<uint8_t> EncodeF4(const F4Frame& f)
{
    std::vector<uint8_t> out;
    out.reserve(kF4Length);
    out.push_back(kF4Header);
    out.push_back(f.cameraId);
    WriteU16(out, f.frameCounter);
    out.push_back(uint8_t((uint32_t(f.rateCode & 7) << 5) | (uint32_t(f.hours) & 0x1F)));
    out.push_back(uint8_t(f.minutes));
    out.push_back(uint8_t(f.seconds));
    out.push_back(uint8_t(f.frames));
    WriteS24(out, double(f.pan) * 32768.0);
    WriteS24(out, double(f.tilt) * 32768.0);
    WriteS24(out, double(f.roll) * 32768.0);
    WriteS24(out, double(f.x) * 64000.0);
    WriteS24(out, double(f.y) * 64000.0);
    WriteS24(out, double(f.z) * 64000.0);
    WriteU16(out, f.focus);
    WriteU16(out, f.zoom);
    uint32_t bits = 0;
    std::memcpy(&bits, &f.k1, sizeof bits);
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(bits >> (8 * k)));
    out.push_back(Checksum(out.data()));
    return out;
}

void F4Rate(uint8_t rateCode, int32_t& numerator, int32_t& denominator)
{
    static const int32_t kRates[8][2] = {{24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                         {50, 1}, {60000, 1001}, {60, 1}, {24000, 1001}};
    numerator = kRates[rateCode & 7][0];
    denominator = kRates[rateCode & 7][1];
}
}  // namespace vxmosys
