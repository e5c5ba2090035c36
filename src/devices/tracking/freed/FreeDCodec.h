// FreeD D1 camera-tracking messages: 29 bytes, big-endian, angles as signed 24-bit counts of
// 1/32768 degree, positions as signed 24-bit counts of 1/64000 metre, zoom and focus as raw
// unsigned 24-bit lens counts. The decoder is a pure function over the received bytes so that
// it can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxfreed
{
inline constexpr std::size_t kD1Length = 29;
inline constexpr uint8_t kD1Type = 0xD1;

// One decoded message. Y is the packet's height field (offset 17) and Z its second position
// field (offset 14), so that Y points up on the stage.
struct FreeDPacket
{
    uint8_t type = 0;
    uint8_t cameraId = 0;
    uint8_t checksum = 0;
    float pan = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float zoom = 0.0f;
    float focus = 0.0f;
    float user = 0.0f;
};

// Any length decodes: bytes past the end of a short datagram read as zero, bytes past the 29th
// are ignored; the type byte and the checksum are taken as they come. False only without bytes.
bool DecodeD1(const uint8_t* bytes, std::size_t length, FreeDPacket& out);

// The checksum a sender puts at offset 28: 0x40 minus the sum of the first 28 bytes.
uint8_t D1Checksum(const uint8_t* bytes);

// The 29 bytes of a message (values rounded to the wire's counts, clamped to its range); the
// checksum is computed. For senders in tests and measurements.
std::vector<uint8_t> EncodeD1(const FreeDPacket& packet);
}  // namespace vxfreed
