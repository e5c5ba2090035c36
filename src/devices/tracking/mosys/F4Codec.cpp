#include "devices/tracking/mosys/F4Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxmosys
{
namespace
{
int32_t S24(const uint8_t* p)
{
    int32_t v = (int32_t(p[0]) << 16) | (int32_t(p[1]) << 8) | int32_t(p[2]);
    if (v & 0x800000) v -= 0x1000000;
    return v;
}
uint8_t Checksum(const uint8_t* bytes, std::size_t count)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return uint8_t((0x40u - sum) & 0xFFu);
}

void PutAxis(std::vector<uint8_t>& out, uint8_t id, uint8_t status, uint32_t data)
{
    out.push_back(id);
    out.push_back(status);
    out.push_back(uint8_t(data >> 16));
    out.push_back(uint8_t(data >> 8));
    out.push_back(uint8_t(data));
}
uint32_t S24Bits(double value)
{
    const double r = std::isfinite(value) ? std::round(value) : 0.0;
    return uint32_t(int32_t(std::clamp(r, -8388608.0, 8388607.0))) & 0xFFFFFF;
}
}  // namespace

F4Result DecodeF4(const uint8_t* bytes, std::size_t length, F4Frame& out)
{
    if (!bytes || length < kF4HeadBytes) return F4Result_Short;
    if (bytes[0] != kF4Header || bytes[2] == 0) return F4Result_NotF4;
    const std::size_t axes = bytes[2];
    const std::size_t size = kF4HeadBytes + axes * kF4AxisBytes + 1;
    if (length < size) return F4Result_Short;
    if (Checksum(bytes, size - 1) != bytes[size - 1]) return F4Result_BadChecksum;
    F4Frame f;
    f.cameraId = bytes[1];
    f.frameCounter = uint16_t(bytes[3] & 0x0F);
    for (std::size_t a = 0; a < axes; ++a)
    {
        const uint8_t* block = bytes + kF4HeadBytes + a * kF4AxisBytes;
        const uint8_t* data = block + 2;
        switch (block[0])
        {
        case F4Axis_Pan: f.pan = float(S24(data)) * 0.001f; break;
        case F4Axis_Tilt: f.tilt = float(S24(data)) * 0.001f; break;
        case F4Axis_Roll: f.roll = float(S24(data)) * 0.001f; break;
        case F4Axis_X: f.x = float(S24(data)) * 0.001f; break;
        case F4Axis_Height: f.y = float(S24(data)) * 0.001f; break;
        case F4Axis_Y: f.z = float(S24(data)) * 0.001f; break;
        case F4Axis_Focus: f.focus = uint16_t((uint32_t(data[1]) << 8) | data[2]); break;
        case F4Axis_Zoom: f.zoom = uint16_t((uint32_t(data[1]) << 8) | data[2]); break;
        case F4Axis_K1:
        {
            const uint32_t bits = (uint32_t(block[1]) << 24) | (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) |
                                  uint32_t(data[2]);
            std::memcpy(&f.k1, &bits, sizeof bits);
            // The axis carries the float's bits as they are: a NaN or an infinity would reach
            // the lens readers, and the relay would hand the peers 0 in its place.
            if (!std::isfinite(f.k1)) return F4Result_BadLens;
            break;
        }
        case F4Axis_Timecode:
        {
            const uint32_t bits = (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) | uint32_t(data[2]);
            f.hasTimecode = true;
            f.rateCode = uint8_t((block[1] >> 5) & 0x03);
            f.hours = int32_t(bits >> 18);
            f.minutes = int32_t((bits >> 12) & 0x3F);
            f.seconds = int32_t((bits >> 6) & 0x3F);
            f.frames = int32_t(bits & 0x3F);
            // A frame count its rate never reaches is beyond the clock like minute 61: a
            // timeline chasing it would jump ahead by whole seconds.
            int32_t rate = 0, perSecond = 1;
            F4Rate(f.rateCode, rate, perSecond);
            if (f.hours > 23 || f.minutes > 59 || f.seconds > 59 || f.frames >= rate) return F4Result_BadTimecode;
            break;
        }
        default: break;  // an axis this receiver does not use
        }
    }
    out = f;
    return F4Result_Ok;
}

const char* DescribeF4Result(F4Result result)
{
    switch (result)
    {
    case F4Result_Ok: return "accepted";
    case F4Result_Short: return "shorter than its F4 packet";
    case F4Result_NotF4: return "not an F4 packet";
    case F4Result_BadChecksum: return "wrong checksum";
    case F4Result_BadTimecode: return "timecode out of range";
    case F4Result_BadLens: return "K1 not a number";
    }
    return "refused";
}

std::vector<uint8_t> EncodeF4(const F4Frame& f)
{
    std::vector<uint8_t> out{kF4Header, f.cameraId, 0, uint8_t(f.frameCounter & 0x0F)};
    PutAxis(out, F4Axis_Pan, 0, S24Bits(double(f.pan) * 1000.0));
    PutAxis(out, F4Axis_Tilt, 0, S24Bits(double(f.tilt) * 1000.0));
    PutAxis(out, F4Axis_Roll, 0, S24Bits(double(f.roll) * 1000.0));
    PutAxis(out, F4Axis_X, 0, S24Bits(double(f.x) * 1000.0));
    PutAxis(out, F4Axis_Y, 0, S24Bits(double(f.z) * 1000.0));
    PutAxis(out, F4Axis_Height, 0, S24Bits(double(f.y) * 1000.0));
    PutAxis(out, F4Axis_Focus, 0, f.focus);
    PutAxis(out, F4Axis_Zoom, 0, f.zoom);
    uint32_t k1 = 0;
    std::memcpy(&k1, &f.k1, sizeof k1);
    PutAxis(out, F4Axis_K1, uint8_t(k1 >> 24), k1 & 0xFFFFFF);
    if (f.hasTimecode)
        PutAxis(out, F4Axis_Timecode, uint8_t((f.rateCode & 0x03) << 5),
                (uint32_t(f.hours & 0x3F) << 18) | (uint32_t(f.minutes & 0x3F) << 12) |
                    (uint32_t(f.seconds & 0x3F) << 6) | uint32_t(f.frames & 0x3F));
    out[2] = uint8_t((out.size() - kF4HeadBytes) / kF4AxisBytes);
    out.push_back(Checksum(out.data(), out.size()));
    return out;
}

void F4Rate(uint8_t rateCode, int32_t& numerator, int32_t& denominator)
{
    static const int32_t kRates[4] = {24, 25, 30, 60};
    numerator = kRates[rateCode & 3];
    denominator = 1;
}
}  // namespace vxmosys
