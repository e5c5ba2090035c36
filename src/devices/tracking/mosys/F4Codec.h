// F4 camera-tracking datagrams as this system's Mo-Sys receiver reads them from a StarTracker
// on UDP (port 30265 by default). One datagram carries one camera's pose, lens and timecode,
// big-endian:
//
//   offset size field
//   0      1    0xF4, the protocol's header byte
//   1      1    camera id
//   2      2    frame counter (u16)
//   4      1    rate code (bits 7-5) and hours (bits 4-0)
//   5      1    minutes
//   6      1    seconds
//   7      1    frames
//   8      3    pan   s24, 1/32768 degree
//   11     3    tilt  s24, 1/32768 degree
//   14     3    roll  s24, 1/32768 degree
//   17     3    X     s24, 1/64000 metre
//   20     3    Y     s24, 1/64000 metre (height)
//   23     3    Z     s24, 1/64000 metre
//   26     2    focus (u16, raw lens count)
//   28     2    zoom  (u16, raw lens count)
//   30     4    K1    (IEEE-754 single)
//   34     1    checksum: 0x40 minus the sum of bytes 0-33, modulo 256
//
// Rate codes: 0 24, 1 25, 2 30000/1001, 3 30, 4 50, 5 60000/1001, 6 60, 7 24000/1001.
// The decoder is a pure function over the received bytes so that it can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxmosys
{
inline constexpr std::size_t kF4Length = 35;
inline constexpr uint8_t kF4Header = 0xF4;

struct F4Frame
{
    uint8_t cameraId = 0;
    uint16_t frameCounter = 0;
    uint8_t rateCode = 1;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    float pan = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint16_t focus = 0;
    uint16_t zoom = 0;
    float k1 = 0.0f;
};

enum F4Result
{
    F4Result_Ok = 0,
    F4Result_Short,        // fewer than 35 bytes
    F4Result_NotF4,        // another header byte
    F4Result_BadChecksum,  // a damaged datagram
    F4Result_BadTimecode,  // minutes, seconds or frames out of range
};

F4Result DecodeF4(const uint8_t* bytes, std::size_t length, F4Frame& out);
// The words of a refusal, for the device log.
const char* DescribeF4Result(F4Result result);
// The 35 bytes of a frame, checksum computed. For senders in tests and measurements.
std::vector<uint8_t> EncodeF4(const F4Frame& frame);
// The rate of a code as numerator and denominator.
void F4Rate(uint8_t rateCode, int32_t& numerator, int32_t& denominator);
}  // namespace vxmosys
