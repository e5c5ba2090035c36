// The Ncam data-stream operations the Ncam receiver calls: a TCP and a UDP client that connect
// to a camera-tracking server, ask for packet types and hand over one set of packets per
// streaming step, and the two packet records the receiver reads. The default library reports
// the kit absent: its clients never connect ("Failed to connect"). Tests install a library
// that plays scripted packet sets on a thread of its own (NcamTestStream.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxncam
{
enum PacketType : uint32_t
{
    PacketType_CameraTracking = 1,
    PacketType_OpticalParameters = 32,
};

// One packet of a set: its record bytes as the library hands them over.
struct Packet
{
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};
// A set of packets, looked up by packet type.
using Packets_t = std::map<uint32_t, Packet>;

struct NcDataStreamCapabilities
{
    uint32_t packetMask = 0;
};

// The records' byte layout: doubles at these offsets, the packed timecode a u32.
inline constexpr std::size_t kCamTrackZoom = 16, kCamTrackFocus = 32, kCamTrackAperture = 48, kCamTrackRotation = 56,
                             kCamTrackTranslation = 128, kCamTrackTimecode = 152, kCamTrackBytes = 160;
inline constexpr std::size_t kOpticalFovH = 8, kOpticalFovV = 16, kOpticalAspect = 72, kOpticalK1 = 144,
                             kOpticalK2 = 152, kOpticalBytes = 160;

struct NcDataStreamCamTrack
{
    // The packet's record, or null when it is shorter than a tracking record.
    static const uint8_t* GetData(const Packet& packet)
    {
        return packet.bytes.size() >= kCamTrackBytes ? packet.bytes.data() : nullptr;
    }
};
struct NcDataStreamOpticalParameters
{
    static const uint8_t* GetData(const Packet& packet)
    {
        return packet.bytes.size() >= kOpticalBytes ? packet.bytes.data() : nullptr;
    }
};

class NcDataStreamClientBase
{
public:
    virtual ~NcDataStreamClientBase() = default;
    virtual bool AskForPackets(uint32_t packetMask) = 0;
    virtual bool StartStreaming() = 0;
    virtual bool StopStreaming() = 0;
    // One streaming step: true when a set of packets is ready to map. Waits a bounded time.
    virtual bool DoStreaming() = 0;
    virtual const Packets_t& MapData(bool& success) = 0;
    virtual void UnMapData() = 0;
    virtual bool IsConnected() = 0;
    virtual NcDataStreamCapabilities GetCapabilities(bool& success) = 0;
};

class NcDataStreamClient : public NcDataStreamClientBase
{
public:
    virtual void SetConnectionParameters(const std::string& host, uint16_t port) = 0;
};

class NcDataStreamClientUDP : public NcDataStreamClientBase
{
public:
    virtual void SetConnectionParameters(const std::string& host) = 0;
    virtual void SetConnectionParameters(int localPort, int serverPort) = 0;
};

class NcamLibrary
{
public:
    virtual ~NcamLibrary() = default;
    virtual std::unique_ptr<NcDataStreamClient> CreateClient() = 0;
    virtual std::unique_ptr<NcDataStreamClientUDP> CreateClientUDP() = 0;
    // False for the absent kit, whose clients never connect.
    virtual bool Available() const { return true; }
};

// What a receiver shows while the kit is absent.
constexpr const char* kNcamKitAbsentStatus = "Ncam data-stream kit not available: no server can be reached";

// The library the receiver uses: the absent one unless another was installed.
NcamLibrary& GetNcamLibrary();
// Installs `library` (not owned; null restores the absent one).
void SetNcamLibrary(NcamLibrary* library);

// Record bytes as a server sends them (tests and the test library build packets with them).
Packet MakeCamTrackPacket(double zoom, double focus, double aperture, const double rotation[9],
                          const double translation[3], uint32_t timecode);
Packet MakeOpticalParametersPacket(double fovH, double fovV, double aspect, double k1, double k2);
double ReadRecordDouble(const uint8_t* record, std::size_t offset);
uint32_t ReadRecordU32(const uint8_t* record, std::size_t offset);
}  // namespace vxncam
