// F4 camera-tracking packets as this system's Mo-Sys receiver reads them from a StarTracker
// on UDP (port 30265 by default), in the protocol's published layout: one datagram carries one
// camera's packet, a head, a list of axis blocks and a checksum, multi-byte values big-endian:
//
//   offset   size  field
//   0        1     0xF4, the protocol's command byte
//   1        1     camera id
//   2        1     axis count N (at least 1)
//   3        1     status: the frame number in bits 3-0
//   4        5N    N axis blocks: axis id, axis status, three data bytes
//   4 + 5N   1     checksum: 0x40 minus the sum of every byte before it, modulo 256
//
// The axes this receiver takes, by id (other ids are passed over):
//   0x01 pan, 0x02 tilt, 0x13 roll     s24 of the data bytes, 1/1000 degree
//   0x05 X, 0x06 Y, 0x07 height        s24 of the data bytes, 1/1000 metre
//   0x03 focus, 0x04 zoom              u16 of the last two data bytes, raw lens count
//   0x51 K1                            IEEE-754 single of axis status and data bytes
//   0xF8 timecode                      rate in bits 6-5 of the axis status (0 24, 1 25, 2 30,
//                                      3 60 fps); hours in bits 23-18 of the data, minutes
//                                      17-12, seconds 11-6, frames 5-0
// The frame's X is the packet's X, its Y the height and its Z the packet's Y (the floor's
// second axis), as with FreeD.
// The decoder is a pure function over the received bytes so that it can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxmosys
{
inline constexpr uint8_t kF4Header = 0xF4;
inline constexpr std::size_t kF4HeadBytes = 4;
inline constexpr std::size_t kF4AxisBytes = 5;
// The shortest packet: the head, one axis block and the checksum.
inline constexpr std::size_t kF4MinLength = kF4HeadBytes + kF4AxisBytes + 1;

enum F4Axis : uint8_t
{
    F4Axis_Pan = 0x01,
    F4Axis_Tilt = 0x02,
    F4Axis_Focus = 0x03,
    F4Axis_Zoom = 0x04,
    F4Axis_X = 0x05,
    F4Axis_Y = 0x06,
    F4Axis_Height = 0x07,
    F4Axis_Roll = 0x13,
    F4Axis_K1 = 0x51,
    F4Axis_Timecode = 0xF8,
};

struct F4Frame
{
    uint8_t cameraId = 0;
    uint16_t frameCounter = 0;  // the status byte's frame number, 0-15
    bool hasTimecode = false;   // the packet carried a timecode axis
    uint8_t rateCode = 1;       // 0-3
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    float pan = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;  // height
    float z = 0.0f;
    uint16_t focus = 0;
    uint16_t zoom = 0;
    float k1 = 0.0f;
};

enum F4Result
{
    F4Result_Ok = 0,
    F4Result_Short,        // fewer bytes than the head's axis count needs
    F4Result_NotF4,        // another command byte, or no axis
    F4Result_BadChecksum,  // a damaged datagram
    F4Result_BadTimecode,  // minutes, seconds or frames out of range
    F4Result_BadLens,      // a K1 that is no finite number
};

F4Result DecodeF4(const uint8_t* bytes, std::size_t length, F4Frame& out);
// The words of a refusal, for the device log.
const char* DescribeF4Result(F4Result result);
// The bytes of a frame with every axis above (the timecode axis only when hasTimecode),
// checksum computed. For senders in tests and measurements.
std::vector<uint8_t> EncodeF4(const F4Frame& frame);
// The rate of a code as numerator and denominator.
void F4Rate(uint8_t rateCode, int32_t& numerator, int32_t& denominator);
}  // namespace vxmosys
