/*
 * Keeps the library pointer that receivers go through and converts packet records to and from raw
 * bytes. With nothing installed, GetNcamLibrary answers with a built-in library whose clients
 * accept their settings but fail StartStreaming, so callers need no null check. The Make functions
 * and the ReadRecord functions share the offsets in the header and copy values in the machine's
 * own byte order.
 */
#include "platform/sdk/ncam/NcamDataStream.h"

#include <atomic>
#include <cstring>

namespace vxncam
{
namespace
{
// The kit is not part of this build: packet types are taken, the connection never comes.
template <class Base>
class AbsentClient : public Base
{
public:
    bool AskForPackets(uint32_t) override { return true; }
    bool StartStreaming() override { return false; }
    bool StopStreaming() override { return true; }
    bool DoStreaming() override { return false; }
    const Packets_t& MapData(bool& success) override
    {
        success = false;
        return empty;
    }
    void UnMapData() override {}
    bool IsConnected() override { return false; }
    NcDataStreamCapabilities GetCapabilities(bool& success) override
    {
        success = false;
        return {};
    }

private:
    // Stays empty; it exists so that MapData has something to return a reference to, valid as long
    // as the client lives.
    Packets_t empty;
};

class AbsentTcp : public AbsentClient<NcDataStreamClient>
{
public:
    void SetConnectionParameters(const std::string&, uint16_t) override {}
};

class AbsentUdp : public AbsentClient<NcDataStreamClientUDP>
{
public:
    void SetConnectionParameters(const std::string&) override {}
    void SetConnectionParameters(int, int) override {}
};

class AbsentLibrary : public NcamLibrary
{
public:
    std::unique_ptr<NcDataStreamClient> CreateClient() override { return std::make_unique<AbsentTcp>(); }
    std::unique_ptr<NcDataStreamClientUDP> CreateClientUDP() override { return std::make_unique<AbsentUdp>(); }
    bool Available() const override { return false; }
};

AbsentLibrary gAbsent;
std::atomic<NcamLibrary*> gLibrary{nullptr};

// Copied bytewise, since the vector's bytes are not doubles. The caller sizes the vector first:
// offset + 8 must not pass its end.
void PutDouble(std::vector<uint8_t>& bytes, std::size_t offset, double v) { std::memcpy(bytes.data() + offset, &v, 8); }
}  // namespace

NcamLibrary& GetNcamLibrary()
{
    // Loaded once, so the test and the dereference see the same pointer even if another thread
    // installs a library in between.
    NcamLibrary* l = gLibrary.load();
    return l ? *l : gAbsent;
}

void SetNcamLibrary(NcamLibrary* library) { gLibrary = library; }

Packet MakeCamTrackPacket(double zoom, double focus, double aperture, const double rotation[9],
                          const double translation[3], uint32_t timecode)
{
    Packet p;
    p.type = PacketType_CameraTracking;
    // Zero-filled to full size, so bytes between the fields read as 0 and GetData accepts the
    // record.
    p.bytes.assign(kCamTrackBytes, 0);
    PutDouble(p.bytes, kCamTrackZoom, zoom);
    PutDouble(p.bytes, kCamTrackFocus, focus);
    PutDouble(p.bytes, kCamTrackAperture, aperture);
    // Element i goes to 56 + 8 * i: the ninth fills bytes 120 to 127, right before the translation
    // at 128.
    for (int i = 0; i < 9; ++i) PutDouble(p.bytes, kCamTrackRotation + 8 * std::size_t(i), rotation[i]);
    for (int i = 0; i < 3; ++i) PutDouble(p.bytes, kCamTrackTranslation + 8 * std::size_t(i), translation[i]);
    std::memcpy(p.bytes.data() + kCamTrackTimecode, &timecode, 4);
    return p;
}

Packet MakeOpticalParametersPacket(double fovH, double fovV, double aspect, double k1, double k2)
{
    Packet p;
    p.type = PacketType_OpticalParameters;
    p.bytes.assign(kOpticalBytes, 0);
    PutDouble(p.bytes, kOpticalFovH, fovH);
    PutDouble(p.bytes, kOpticalFovV, fovV);
    PutDouble(p.bytes, kOpticalAspect, aspect);
    PutDouble(p.bytes, kOpticalK1, k1);
    PutDouble(p.bytes, kOpticalK2, k2);
    return p;
}

// Does no bounds check: pass a record that GetData returned non-null and an offset with 8 bytes
// left in it.
double ReadRecordDouble(const uint8_t* record, std::size_t offset)
{
    double v = 0;
    std::memcpy(&v, record + offset, 8);
    return v;
}

uint32_t ReadRecordU32(const uint8_t* record, std::size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, record + offset, 4);
    return v;
}
}  // namespace vxncam
