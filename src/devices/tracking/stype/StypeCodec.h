// stYpe camera-tracking packets: a bit-packed timecode (bytes 2-4), a packet number (byte 5),
// fifteen little-endian single-precision values (bytes 6-65: position, rotation, field of
// view, aspect, focus, zoom, distortion, centre, projection width) and a checksum byte (66).
// The decoder is a pure function over the received bytes so that it can be fed anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxstype
{
inline constexpr std::size_t kPacketLength = 67;
inline constexpr int kValueCount = 15;

enum StypeValue
{
    StypeValue_X = 0,
    StypeValue_Y,
    StypeValue_Z,
    StypeValue_Pan,
    StypeValue_Tilt,
    StypeValue_Roll,
    StypeValue_HorizontalFov,
    StypeValue_AspectRatio,
    StypeValue_Focus,
    StypeValue_Zoom,
    StypeValue_K1,
    StypeValue_K2,
    StypeValue_CenterX,
    StypeValue_CenterY,
    StypeValue_ProjectionAreaWidth,
};

struct StypeFrame
{
    uint8_t packetNumber = 0;
    uint8_t checksum = 0;  // kept and shown, not verified
    std::array<float, kValueCount> values{};
};

struct StypeTimecode
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
};

// Hours (7 bits), minutes (6), seconds (6) and frames (5), most significant bit first.
StypeTimecode DecodeTimecode(const uint8_t bytes[3]);

// Any length decodes: a datagram shorter than 67 bytes reads as if its missing bytes were zero.
// The values are copied as they come, without scaling. False without bytes, and for a packet
// with a value that is no finite float (frame and timecode are then left as they were).
bool DecodePacket(const uint8_t* bytes, std::size_t length, StypeFrame& frame, StypeTimecode& timecode);

// The 67 bytes of a packet (bytes 0-1 zero). For senders in tests and measurements.
std::vector<uint8_t> EncodePacket(const StypeFrame& frame, const StypeTimecode& timecode);
}  // namespace vxstype
