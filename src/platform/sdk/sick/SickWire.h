// The byte formats a SICK Visionary camera speaks: control frames of its command protocol,
// depth blobs on its data stream and the datagrams of its address scan. Pure functions over
// (bytes, length): bad input is reported, never read past.
//
// Control frame (both directions, multi-byte values big-endian):
//   02 02 02 02 | length u32 (bytes after this field) | hub u8 | noc u8 | session u32 |
//   request u16 | mode 2 chars | payload
// Modes: "Ox" open session (payload: time-out s u8, client name u16 + chars) -> "OA";
// "CX" close -> "CA"; "RN" read (payload: name) -> "RA" name ' ' value; "WN" write (name ' '
// value) -> "WA" name; "MN" method (name [' ' parameters]) -> "AN" name [' ' values];
// any refusal -> "FA" error u16.
//
// Depth blob (header big-endian, the binary segment little-endian as the camera fills it):
//   02 02 02 02 | length u32 (bytes after this field) | version u16 (1) | type u8 (0x62) |
//   blob id u16 | segment count u16 (2) | per segment: offset u32, change counter u32 |
//   segments. Offsets count from the version field. Segment 0: metadata text holding
//   <Width>w</Width><Height>h</Height>; segment 1: length u32, frame number u32, w x h
//   distances u16 (quarter millimetres), length u32 again.
//
// Address scan: request 0x10 00 | length u16 | ff x 6 | tele id u32; answer 0x90 00 |
// length u16 | MAC 6 | tele id u32 | text with <Item key="..." value="..."/> entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sick
{
inline constexpr uint32_t kStx = 0x02020202u;
// Nothing the camera sends is bigger; a larger length is a lie.
inline constexpr size_t kMaxFrameBytes = 16u * 1024u * 1024u;
inline constexpr int kMaxImageSide = 4096;

struct ControlFrame
{
    uint32_t sessionId = 0;
    uint16_t requestId = 0;
    char mode[2] = {0, 0};
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeControlFrame(const ControlFrame& frame);

enum class ParseStatus
{
    Complete,  // one frame read; consumed tells its size
    NeedMore,  // a frame has begun and is not whole yet
    Bad,       // not a frame: error says why; consumed bytes may be dropped to resynchronise
};

struct ParseResult
{
    ParseStatus status = ParseStatus::NeedMore;
    size_t consumed = 0;
    std::string error;
};

ParseResult ParseControlFrame(const uint8_t* data, size_t length, ControlFrame& out);

// One depth frame of the data stream.
struct DepthFrame
{
    int width = 0;
    int height = 0;
    uint32_t frameNumber = 0;
    uint16_t blobId = 0;
    std::vector<uint16_t> distance;  // row after row, quarter millimetres
};

std::vector<uint8_t> EncodeBlob(const DepthFrame& frame);
// A Bad result consumes up to the next possible start of a blob, so a reader can go on.
ParseResult ParseBlob(const uint8_t* data, size_t length, DepthFrame& out);

struct DeviceDescription
{
    std::string deviceType;  // "DeviceType"
    std::string macAddress;  // "MACAddr"
    std::string ipAddress;   // "IPAddress"
};

std::vector<uint8_t> EncodeScanRequest(uint32_t teleId);
bool ParseScanRequest(const uint8_t* data, size_t length, uint32_t& teleId);
std::vector<uint8_t> EncodeScanAnswer(const DeviceDescription& device, uint32_t teleId);
// False (with error) unless the datagram is a whole answer to teleId naming all three texts.
bool ParseScanAnswer(const uint8_t* data, size_t length, uint32_t teleId, DeviceDescription& out,
                     std::string* error);
}  // namespace sick
