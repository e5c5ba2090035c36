#include "devices/tracking/natnet/NatNetMessages.h"

#include <cstdio>
#include <cstring>

namespace vxnatnet
{
namespace
{
constexpr std::size_t kNameBytes = 256;
constexpr std::size_t kSenderBytes = kNameBytes + 4 + 4;
// Server info: sender, clock frequency, data port, multicast flag, group.
constexpr std::size_t kServerInfoBytes = kSenderBytes + 8 + 2 + 1 + 4;

// Reads little-endian values from the received bytes; every read is checked, and once one
// fails the cursor stays failed.
class Cursor
{
public:
    Cursor(const uint8_t* bytes, std::size_t length) : p(bytes), n(length) {}
    template <class T>
    bool Read(T& out)
    {
        if (failed || n - at < sizeof(T)) return Fail();
        std::memcpy(&out, p + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    bool Skip(std::size_t bytes)
    {
        if (failed || n - at < bytes) return Fail();
        at += bytes;
        return true;
    }
    // A zero-ended text inside the bytes.
    bool ReadText(std::string& out)
    {
        if (failed) return false;
        const void* end = std::memchr(p + at, 0, n - at);
        if (!end) return Fail();
        const std::size_t len = std::size_t(static_cast<const uint8_t*>(end) - (p + at));
        out.assign(reinterpret_cast<const char*>(p + at), len);
        at += len + 1;
        return true;
    }
    // A count that the remaining bytes can hold at `each` bytes per entry at least.
    bool ReadCount(int32_t& count, std::size_t each)
    {
        if (!Read(count)) return false;
        if (count < 0 || (each > 0 && std::size_t(count) > (n - at) / each)) return Fail();
        return true;
    }
    bool Failed() const { return failed; }

private:
    bool Fail()
    {
        failed = true;
        return false;
    }
    const uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    bool failed = false;
};

template <class T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

bool ReadRigidBody(Cursor& c, RigidBody& b)
{
    return c.Read(b.id) && c.Read(b.x) && c.Read(b.y) && c.Read(b.z) && c.Read(b.qx) && c.Read(b.qy) && c.Read(b.qz) &&
           c.Read(b.qw) && c.Read(b.meanError) && c.Read(b.params);
}

constexpr std::size_t kRigidBodyBytes = 4 + 8 * 4 + 2;
constexpr std::size_t kLabeledMarkerBytes = 4 + 4 * 4 + 2 + 4;
}  // namespace

bool ReadHead(const uint8_t* bytes, std::size_t length, uint16_t& messageId, uint16_t& payloadLength)
{
    if (!bytes || length < 4) return false;
    std::memcpy(&messageId, bytes, 2);
    std::memcpy(&payloadLength, bytes + 2, 2);
    return std::size_t(payloadLength) <= length - 4;
}

bool DecodeServerInfo(const uint8_t* payload, std::size_t length, ServerDescription& out, std::string& error)
{
    if (length < kSenderBytes)
    {
        error = "server info shorter than its sender";
        return false;
    }
    ServerDescription d;
    const char* name = reinterpret_cast<const char*>(payload);
    d.hostApp.assign(name, strnlen(name, kNameBytes));
    std::memcpy(d.hostAppVersion.data(), payload + kNameBytes, 4);
    std::memcpy(d.natNetVersion.data(), payload + kNameBytes + 4, 4);
    d.hostPresent = true;
    // Older servers stop after the sender: no clock and no connection information.
    if (length >= kServerInfoBytes)
    {
        Cursor c(payload + kSenderBytes, length - kSenderBytes);
        uint8_t multicast = 0;
        c.Read(d.highResClockFrequency);
        c.Read(d.connection.dataPort);
        c.Read(multicast);
        for (uint8_t& b : d.connection.multicastAddress) c.Read(b);
        d.connection.multicast = multicast != 0;
        d.connection.valid = !c.Failed();
    }
    out = d;
    return true;
}

bool DecodeFrameOfData(const uint8_t* payload, std::size_t length, FrameOfMocapData& out, std::string& error)
{
    Cursor c(payload, length);
    FrameOfMocapData f;
    int32_t count = 0;
    const auto fail = [&error](const char* what) {
        error = what;
        return false;
    };
    if (!c.Read(f.frameNumber)) return fail("frame shorter than its number");
    // Marker sets: a name and that many positions each.
    if (!c.ReadCount(count, 5)) return fail("marker set count beyond the frame");
    for (int32_t i = 0; i < count; ++i)
    {
        std::string name;
        int32_t markers = 0;
        if (!c.ReadText(name) || !c.ReadCount(markers, 12) || !c.Skip(std::size_t(markers) * 12))
            return fail("marker set beyond the frame");
    }
    if (!c.ReadCount(count, 12) || !c.Skip(std::size_t(count) * 12)) return fail("unlabelled markers beyond the frame");
    if (!c.ReadCount(count, kRigidBodyBytes)) return fail("rigid body count beyond the frame");
    for (int32_t i = 0; i < count; ++i)
    {
        RigidBody b;
        if (!ReadRigidBody(c, b)) return fail("rigid body beyond the frame");
        if (f.rigidBodies.size() < kMaxFrameEntries) f.rigidBodies.push_back(b);
    }
    if (!c.ReadCount(count, 8)) return fail("skeleton count beyond the frame");
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t id = 0, bodies = 0;
        if (!c.Read(id) || !c.ReadCount(bodies, kRigidBodyBytes) || !c.Skip(std::size_t(bodies) * kRigidBodyBytes))
            return fail("skeleton beyond the frame");
    }
    if (!c.ReadCount(count, kLabeledMarkerBytes)) return fail("labelled marker count beyond the frame");
    for (int32_t i = 0; i < count; ++i)
    {
        LabeledMarker m;
        if (!(c.Read(m.id) && c.Read(m.x) && c.Read(m.y) && c.Read(m.z) && c.Read(m.size) && c.Read(m.params) &&
              c.Read(m.residual)))
            return fail("labelled marker beyond the frame");
        if (f.labeledMarkers.size() < kMaxFrameEntries) f.labeledMarkers.push_back(m);
    }
    // Force plates and devices: channels of float samples.
    for (const char* what : {"force plates beyond the frame", "devices beyond the frame"})
    {
        if (!c.ReadCount(count, 8)) return fail(what);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = 0, channels = 0;
            if (!c.Read(id) || !c.ReadCount(channels, 4)) return fail(what);
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                int32_t samples = 0;
                if (!c.ReadCount(samples, 4) || !c.Skip(std::size_t(samples) * 4)) return fail(what);
            }
        }
    }
    if (!(c.Read(f.timecode) && c.Read(f.timecodeSubframe) && c.Read(f.timestamp) &&
          c.Read(f.cameraMidExposureTimestamp) && c.Read(f.cameraDataReceivedTimestamp) && c.Read(f.transmitTimestamp) &&
          c.Read(f.params)))
        return fail("frame ends before its timestamps");
    out = std::move(f);
    return true;
}

std::string EncodeMessage(uint16_t messageId, const std::string& payload)
{
    std::string out;
    Put(out, messageId);
    Put(out, uint16_t(payload.size()));
    return out + payload;
}

std::string EncodeConnect(const std::string& clientName)
{
    std::string sender(kSenderBytes, '\0');
    std::memcpy(sender.data(), clientName.data(), std::min(clientName.size(), kNameBytes - 1));
    sender[kNameBytes] = 4;  // the NatNet version the client speaks: 4.0
    sender[kNameBytes + 4] = 4;
    return EncodeMessage(Message_Connect, sender);
}

std::string EncodeRequest(const std::string& text) { return EncodeMessage(Message_Request, text + '\0'); }

std::string EncodeServerInfo(const ServerDescription& d)
{
    std::string p(kSenderBytes, '\0');
    std::memcpy(p.data(), d.hostApp.data(), std::min(d.hostApp.size(), kNameBytes - 1));
    std::memcpy(p.data() + kNameBytes, d.hostAppVersion.data(), 4);
    std::memcpy(p.data() + kNameBytes + 4, d.natNetVersion.data(), 4);
    if (d.connection.valid)
    {
        Put(p, d.highResClockFrequency);
        Put(p, d.connection.dataPort);
        Put(p, uint8_t(d.connection.multicast ? 1 : 0));
        for (uint8_t b : d.connection.multicastAddress) Put(p, b);
    }
    return EncodeMessage(Message_ServerInfo, p);
}

std::string EncodeFrameOfData(const FrameOfMocapData& f)
{
    std::string p;
    Put(p, f.frameNumber);
    Put(p, int32_t(0));  // marker sets
    Put(p, int32_t(0));  // unlabelled markers
    Put(p, int32_t(f.rigidBodies.size()));
    for (const RigidBody& b : f.rigidBodies)
    {
        Put(p, b.id);
        for (float v : {b.x, b.y, b.z, b.qx, b.qy, b.qz, b.qw, b.meanError}) Put(p, v);
        Put(p, b.params);
    }
    Put(p, int32_t(0));  // skeletons
    Put(p, int32_t(f.labeledMarkers.size()));
    for (const LabeledMarker& m : f.labeledMarkers)
    {
        Put(p, m.id);
        for (float v : {m.x, m.y, m.z, m.size}) Put(p, v);
        Put(p, m.params);
        Put(p, m.residual);
    }
    Put(p, int32_t(0));  // force plates
    Put(p, int32_t(0));  // devices
    Put(p, f.timecode);
    Put(p, f.timecodeSubframe);
    Put(p, f.timestamp);
    Put(p, f.cameraMidExposureTimestamp);
    Put(p, f.cameraDataReceivedTimestamp);
    Put(p, f.transmitTimestamp);
    Put(p, f.params);
    Put(p, int32_t(0));  // end of data
    return EncodeMessage(Message_FrameOfData, p);
}

void DecodeTimecode(uint32_t timecode, uint32_t subframe, int* hours, int* minutes, int* seconds, int* frames,
                    int* subframeOut)
{
    if (hours) *hours = int((timecode >> 24) & 0xFF);
    if (minutes) *minutes = int((timecode >> 16) & 0xFF);
    if (seconds) *seconds = int((timecode >> 8) & 0xFF);
    if (frames) *frames = int(timecode & 0xFF);
    if (subframeOut) *subframeOut = int(subframe);
}

void TimecodeStringify(uint32_t timecode, uint32_t subframe, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return;
    int h = 0, m = 0, s = 0, f = 0, sub = 0;
    DecodeTimecode(timecode, subframe, &h, &m, &s, &f, &sub);
    std::snprintf(buffer, std::size_t(bufferSize), "%02d:%02d:%02d:%02d.%d", h, m, s, f, sub);
}
}  // namespace vxnatnet
