#include "devices/tracking/freed/FreeDCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxfreed
{
namespace
{
int32_t S24(const uint8_t* p)
{
    int32_t v = (int32_t(p[0]) << 16) | (int32_t(p[1]) << 8) | int32_t(p[2]);
    if (v & 0x800000) v -= 0x1000000;
    return v;
}
uint32_t U24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]); }

void PutS24(std::vector<uint8_t>& out, double value)
{
    const double r = std::isfinite(value) ? std::round(value) : 0.0;
    const int32_t v = int32_t(std::clamp(r, -8388608.0, 8388607.0));
    const uint32_t u = uint32_t(v) & 0xFFFFFF;
    out.push_back(uint8_t(u >> 16));
    out.push_back(uint8_t(u >> 8));
    out.push_back(uint8_t(u));
}
void PutU24(std::vector<uint8_t>& out, double value)
{
    const double r = std::isfinite(value) ? std::round(value) : 0.0;
    const uint32_t u = uint32_t(std::clamp(r, 0.0, 16777215.0));
    out.push_back(uint8_t(u >> 16));
    out.push_back(uint8_t(u >> 8));
    out.push_back(uint8_t(u));
}

constexpr float kAngleScale = 3.0517578125e-05f;  // 1/32768
constexpr float kPositionDivisor = 64000.0f;
}  // namespace

bool DecodeD1(const uint8_t* data, std::size_t length, FreeDPacket& out)
{
    if (!data && length > 0) return false;
    // Senders that cut the message short still count: the missing bytes read as zero.
    uint8_t bytes[kD1Length] = {};
    std::memcpy(bytes, data, std::min(length, kD1Length));
    FreeDPacket p;
    p.type = bytes[0];
    p.cameraId = bytes[1];
    p.pan = float(S24(bytes + 2)) * kAngleScale;
    p.tilt = float(S24(bytes + 5)) * kAngleScale;
    p.roll = float(S24(bytes + 8)) * kAngleScale;
    p.x = float(S24(bytes + 11)) / kPositionDivisor;
    p.z = float(S24(bytes + 14)) / kPositionDivisor;
    p.y = float(S24(bytes + 17)) / kPositionDivisor;
    p.zoom = float(U24(bytes + 20));
    p.focus = float(U24(bytes + 23));
    p.user = float((uint32_t(bytes[26]) << 8) | uint32_t(bytes[27]));
    p.checksum = bytes[28];
    out = p;
    return true;
}

uint8_t D1Checksum(const uint8_t* bytes)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < kD1Length; ++i) sum += bytes[i];
    return uint8_t((0x40u - sum) & 0xFFu);
}

std::vector<uint8_t> EncodeD1(const FreeDPacket& p)
{
    std::vector<uint8_t> out;
    out.reserve(kD1Length);
    out.push_back(p.type);
    out.push_back(p.cameraId);
    PutS24(out, double(p.pan) * 32768.0);
    PutS24(out, double(p.tilt) * 32768.0);
    PutS24(out, double(p.roll) * 32768.0);
    PutS24(out, double(p.x) * 64000.0);
    PutS24(out, double(p.z) * 64000.0);
    PutS24(out, double(p.y) * 64000.0);
    PutU24(out, p.zoom);
    PutU24(out, p.focus);
    const uint32_t user = uint32_t(std::clamp(std::isfinite(p.user) ? std::round(double(p.user)) : 0.0, 0.0, 65535.0));
    out.push_back(uint8_t(user >> 8));
    out.push_back(uint8_t(user));
    out.push_back(D1Checksum(out.data()));
    return out;
}
}  // namespace vxfreed
