// The NatNet wire messages this program's own client speaks: a four-byte head (message id and
// payload length, little endian) and the payloads of the server description, the requests and
// responses and the frames of motion-capture data. A frame is laid out as the NatNet version
// the server announces in its description. The decoders are pure functions over the received
// bytes and their length: every read is checked against the length, and a frame claiming more
// than it holds is refused whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxnatnet
{
enum MessageId : uint16_t
{
    Message_Connect = 0,
    Message_ServerInfo = 1,
    Message_Request = 2,
    Message_Response = 3,
    Message_RequestModelDef = 4,
    Message_ModelDef = 5,
    Message_RequestFrameOfData = 6,
    Message_FrameOfData = 7,
    Message_MessageString = 8,
    Message_Disconnect = 9,
    Message_KeepAlive = 10,
    Message_UnrecognizedRequest = 100,
};

inline constexpr int kDefaultCommandPort = 1510;
inline constexpr int kDefaultDataPort = 1511;
inline constexpr const char* kDefaultMulticastGroup = "239.255.42.99";
// The most rigid bodies and labelled markers a frame keeps; the rest of a larger frame is
// read past and dropped.
inline constexpr std::size_t kMaxFrameEntries = 1000;
inline constexpr std::size_t kMaxDatagram = 65507;

struct ConnectionInfo
{
    bool valid = false;
    uint16_t dataPort = 0;
    bool multicast = false;
    std::array<uint8_t, 4> multicastAddress{};
};

// What a server says of itself in its server-info answer.
struct ServerDescription
{
    bool hostPresent = false;
    std::string hostApp;                   // the server application's name
    std::array<uint8_t, 4> hostAppVersion{};
    std::array<uint8_t, 4> natNetVersion{};
    uint64_t highResClockFrequency = 0;   // host-clock ticks per second
    ConnectionInfo connection;
};

// The NatNet version a server streams its frames in (its description's NatNet version).
struct StreamVersion
{
    int major = 3;
    int minor = 0;
    bool AtLeast(int otherMajor, int otherMinor) const
    {
        return major > otherMajor || (major == otherMajor && minor >= otherMinor);
    }
};
// The version a description announces; a description that names none (major 0) is read as
// 3.0, the layout of the servers that do not say.
StreamVersion StreamVersionOf(const ServerDescription& description);

struct RigidBody
{
    int32_t id = 0;
    float x = 0, y = 0, z = 0;
    float qx = 0, qy = 0, qz = 0, qw = 0;
    float meanError = 0;
    int16_t params = 0;  // bit 0: tracked in this frame
};

struct LabeledMarker
{
    int32_t id = 0;
    float x = 0, y = 0, z = 0;
    float size = 0;
    int16_t params = 0;
    float residual = 0;
};

struct FrameOfMocapData
{
    int32_t frameNumber = 0;
    std::vector<RigidBody> rigidBodies;        // at most kMaxFrameEntries
    std::vector<LabeledMarker> labeledMarkers; // at most kMaxFrameEntries
    uint32_t timecode = 0;
    uint32_t timecodeSubframe = 0;
    double timestamp = 0.0;
    uint64_t cameraMidExposureTimestamp = 0;
    uint64_t cameraDataReceivedTimestamp = 0;
    uint64_t transmitTimestamp = 0;
    int16_t params = 0;
};

// A datagram's head; false when it is shorter than its head or than the length it claims.
bool ReadHead(const uint8_t* bytes, std::size_t length, uint16_t& messageId, uint16_t& payloadLength);

// The payloads (without head); false with a reason when the bytes do not hold the message.
bool DecodeServerInfo(const uint8_t* payload, std::size_t length, ServerDescription& out, std::string& error);
// The frame in the layout of `version`: before 3.0 each rigid body carries its markers and the
// frame has no host-clock timestamps (before 2.7 a float timestamp, before 2.6 no tracking word,
// so every body sent counts as tracked); from 4.1 on each section's count is followed by its
// size in bytes, which holds the section's entries, and an asset section and a precision
// timestamp join the frame.
bool DecodeFrameOfData(const uint8_t* payload, std::size_t length, FrameOfMocapData& out, std::string& error,
                       StreamVersion version = {});

// Whole datagrams.
std::string EncodeMessage(uint16_t messageId, const std::string& payload);
// A client's connect (and discovery) message, naming the client.
std::string EncodeConnect(const std::string& clientName);
// A request: the zero-ended text.
std::string EncodeRequest(const std::string& text);
std::string EncodeServerInfo(const ServerDescription& description);
// From 3.0 on (the layouts this program's tests serve): no marker sets, skeletons, assets,
// force plates or devices.
std::string EncodeFrameOfData(const FrameOfMocapData& frame, StreamVersion version = {});

// The packed SMPTE timecode (hours, minutes, seconds, frames in the four bytes, highest first).
void DecodeTimecode(uint32_t timecode, uint32_t subframe, int* hours, int* minutes, int* seconds, int* frames,
                    int* subframeOut);
// "hh:mm:ss:ff.s", zero-ended, cut to the buffer.
void TimecodeStringify(uint32_t timecode, uint32_t subframe, char* buffer, int bufferSize);
}  // namespace vxnatnet
