#include "devices/tracking/rttrp/RttrpCodec.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vxrttrp
{
namespace
{
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;

template <typename T>
T FromBytes(const uint8_t* at, bool bigEndian)
{
    uint8_t ordered[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) ordered[i] = bigEndian ? at[sizeof(T) - 1 - i] : at[i];
    T value;
    std::memcpy(&value, ordered, sizeof(T));  // the machine is little-endian
    return value;
}
}  // namespace

bool RttrpCursor::Take(std::size_t count, const uint8_t*& at)
{
    if (count > size - pos) return false;
    at = data + pos;
    pos += count;
    return true;
}

bool RttrpCursor::Peek(uint8_t& out) const
{
    if (pos >= size) return false;
    out = data[pos];
    return true;
}

bool RttrpCursor::Skip(std::size_t count)
{
    const uint8_t* at = nullptr;
    return Take(count, at);
}

bool RttrpCursor::U8(uint8_t& out)
{
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    out = *at;
    return true;
}

bool RttrpCursor::U16(uint16_t& out)
{
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    out = FromBytes<uint16_t>(at, sig.IntsBigEndian());
    return true;
}

bool RttrpCursor::U32(uint32_t& out)
{
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    out = FromBytes<uint32_t>(at, sig.IntsBigEndian());
    return true;
}

bool RttrpCursor::U16BigEndian(uint16_t& out)
{
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    out = FromBytes<uint16_t>(at, true);
    return true;
}

bool RttrpCursor::F64(double& out)
{
    const uint8_t* at = nullptr;
    if (!Take(8, at)) return false;
    out = FromBytes<double>(at, sig.FloatsBigEndian());
    return true;
}

bool RttrpCursor::F32(float& out)
{
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    out = FromBytes<float>(at, sig.FloatsBigEndian());
    return true;
}

bool RttrpCursor::Bytes(std::size_t length, const uint8_t*& at) { return Take(length, at); }

bool RttrpCursor::Text(std::size_t length, std::string& out)
{
    const uint8_t* at = nullptr;
    if (!Take(length, at)) return false;
    out.assign(reinterpret_cast<const char*>(at), length);
    return true;
}

// Each reader works on a copy of the cursor and hands the position back only when the whole
// record was there, so a short record leaves the cursor at its start.
bool ParseRttrpPacket(RttrpHeader& out, RttrpCursor& cursor)
{
    if (cursor.Remaining() < kHeaderBytes) return false;
    RttrpHeader h;
    RttrpCursor c = cursor;
    c.U16BigEndian(h.intSignature);
    c.U16BigEndian(h.floatSignature);
    c.SetSignatures(h);
    c.U16(h.version);
    c.U32(h.packetId);
    c.U8(h.packetFormat);
    c.U16(h.packetSize);
    c.U32(h.context);
    c.U8(h.trackableCount);
    out = h;
    cursor = c;
    return true;
}

bool ParseRttrpTrackable(RttrpCursor& cursor, RttrpTrackable& out)
{
    RttrpCursor c = cursor;
    uint8_t type = 0, nameLength = 0, moduleCount = 0;
    uint16_t size = 0;
    uint32_t timestamp = 0;
    const uint8_t* name = nullptr;
    if (!c.U8(type) || !c.U16(size) || !c.U8(nameLength) || !c.Bytes(nameLength, name)) return false;
    if (type == Module_TrackableWithTimestamp && !c.U32(timestamp)) return false;
    if (!c.U8(moduleCount)) return false;
    // Written only once the whole record was there; the name goes into the text out already
    // holds.
    static_cast<Signatures&>(out) = c.Sig();
    out.type = type;
    out.size = size;
    out.nameLength = nameLength;
    out.name.assign(reinterpret_cast<const char*>(name), nameLength);
    out.timestamp = timestamp;
    out.moduleCount = moduleCount;
    cursor = c;
    return true;
}

bool ParseRttrpCentroidPosition(RttrpCursor& cursor, RttrpCentroidPosition& out)
{
    RttrpCursor c = cursor;
    RttrpCentroidPosition m;
    static_cast<Signatures&>(m) = c.Sig();
    if (!c.U8(m.type) || !c.U16(m.size) || !c.U16(m.latency) || !c.F64(m.x) || !c.F64(m.y) || !c.F64(m.z)) return false;
    out = m;
    cursor = c;
    return true;
}

bool ParseRttrpQuaternion(RttrpCursor& cursor, RttrpQuaternion& out)
{
    RttrpCursor c = cursor;
    RttrpQuaternion m;
    static_cast<Signatures&>(m) = c.Sig();
    if (!c.U8(m.type) || !c.U16(m.size) || !c.U16(m.latency) || !c.F64(m.qx) || !c.F64(m.qy) || !c.F64(m.qz) ||
        !c.F64(m.qw))
        return false;
    out = m;
    cursor = c;
    return true;
}

bool ParseRttrpEuler(RttrpCursor& cursor, RttrpEuler& out)
{
    RttrpCursor c = cursor;
    RttrpEuler m;
    static_cast<Signatures&>(m) = c.Sig();
    if (!c.U8(m.type) || !c.U16(m.size) || !c.U16(m.latency) || !c.U16(m.order) || !c.F64(m.r1) || !c.F64(m.r2) ||
        !c.F64(m.r3))
        return false;
    m.r1 *= kDegreesPerRadian;
    m.r2 *= kDegreesPerRadian;
    m.r3 *= kDegreesPerRadian;
    out = m;
    cursor = c;
    return true;
}

bool ParseRttrpLedPosition(RttrpCursor& cursor, RttrpLedPosition& out)
{
    RttrpCursor c = cursor;
    RttrpLedPosition m;
    static_cast<Signatures&>(m) = c.Sig();
    if (!c.U8(m.type) || !c.U16(m.size) || !c.U16(m.latency) || !c.F64(m.x) || !c.F64(m.y) || !c.F64(m.z) ||
        !c.U8(m.index))
        return false;
    out = m;
    cursor = c;
    return true;
}

namespace
{
// The shared fields of the two acceleration-and-velocity kinds: no latency, x follows the size.
bool ReadAccelVelocity(RttrpCursor& c, RttrpCentroidAccelVelocity& m)
{
    static_cast<Signatures&>(m) = c.Sig();
    if (!c.U8(m.type) || !c.U16(m.size) || !c.F64(m.x) || !c.F64(m.y) || !c.F64(m.z)) return false;
    for (float& a : m.acceleration)
        if (!c.F32(a)) return false;
    for (float& v : m.velocity)
        if (!c.F32(v)) return false;
    return true;
}
}  // namespace

bool ParseRttrpCentroidAccelVelocity(RttrpCursor& cursor, RttrpCentroidAccelVelocity& out)
{
    RttrpCursor c = cursor;
    RttrpCentroidAccelVelocity m;
    if (!ReadAccelVelocity(c, m)) return false;
    out = m;
    cursor = c;
    return true;
}

bool ParseRttrpLedAccelVelocity(RttrpCursor& cursor, RttrpLedAccelVelocity& out)
{
    RttrpCursor c = cursor;
    RttrpLedAccelVelocity m;
    if (!ReadAccelVelocity(c, m) || !c.U8(m.index)) return false;
    out = m;
    cursor = c;
    return true;
}

const char* DecodeResultText(DecodeResult result)
{
    switch (result)
    {
    case DecodeResult::Ok: return "ok";
    case DecodeResult::TooShort: return "shorter than a packet header";
    case DecodeResult::NotMotion: return "not a motion packet";
    case DecodeResult::NotRaw: return "its payload is Protobuf or Thrift, not raw modules";
    case DecodeResult::Truncated: return "shorter than its contents announce";
    case DecodeResult::BadModuleSize: return "a module of an unknown kind has a size that cannot be stepped over";
    case DecodeResult::NotFinite: return "a value that is no finite float";
    }
    return "";
}

namespace
{
// Every value of a record ends as a float (a position, an angle, a speed): one that no float
// holds would put a trackable at infinity or make it NaN, so the packet is refused.
bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()); }
bool FitsFloats(const RttrpCentroidPosition& m) { return FitsFloat(m.x) && FitsFloat(m.y) && FitsFloat(m.z); }
bool FitsFloats(const RttrpQuaternion& m)
{
    return FitsFloat(m.qx) && FitsFloat(m.qy) && FitsFloat(m.qz) && FitsFloat(m.qw);
}
bool FitsFloats(const RttrpEuler& m) { return FitsFloat(m.r1) && FitsFloat(m.r2) && FitsFloat(m.r3); }
bool FitsFloats(const RttrpLedPosition& m) { return FitsFloat(m.x) && FitsFloat(m.y) && FitsFloat(m.z); }
bool FitsFloats(const RttrpCentroidAccelVelocity& m)
{
    if (!FitsFloat(m.x) || !FitsFloat(m.y) || !FitsFloat(m.z)) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(m.acceleration[i]) || !std::isfinite(m.velocity[i])) return false;
    return true;
}

template <typename Record, typename Reader>
DecodeResult ReadInto(RttrpCursor& c, Reader reader, std::vector<RttrpModule>& into)
{
    Record record;
    if (!reader(c, record)) return DecodeResult::Truncated;
    if (!FitsFloats(record)) return DecodeResult::NotFinite;
    into.emplace_back(std::move(record));
    return DecodeResult::Ok;
}

// A module of another kind, stepped over whole by its size, which counts its type and size.
DecodeResult SkipModule(RttrpCursor& c)
{
    RttrpCursor probe = c;
    uint16_t size = 0;
    if (!probe.Skip(1) || !probe.U16(size)) return DecodeResult::Truncated;
    if (size < 3) return DecodeResult::BadModuleSize;
    if (!c.Skip(size)) return DecodeResult::Truncated;
    return DecodeResult::Ok;
}

// Into the records out holds (one per trackable, each emptied first), so that their module
// lists keep their storage from one packet to the next. The header counts the packet's
// modules: a module beside the trackables of a kind this reader does not know is stepped over
// by its size (the protocol asks readers to ignore such modules) and gives no trackable.
DecodeResult ReadTrackables(RttrpCursor& c, uint8_t count, std::vector<RttrpTrackableRecords>& out)
{
    out.reserve(count);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        uint8_t kind = 0;
        if (!c.Peek(kind)) return DecodeResult::Truncated;
        if (kind != Module_Trackable && kind != Module_TrackableWithTimestamp)
        {
            const DecodeResult skipped = SkipModule(c);
            if (skipped != DecodeResult::Ok) return skipped;
            continue;
        }
        if (used == out.size()) out.emplace_back();
        RttrpTrackableRecords& t = out[used++];
        t.modules.clear();
        t.skippedModules = 0;
        if (!ParseRttrpTrackable(c, t.trackable)) return DecodeResult::Truncated;
        for (int m = 0; m < t.trackable.moduleCount; ++m)
        {
            uint8_t type = 0;
            if (!c.Peek(type)) return DecodeResult::Truncated;
            DecodeResult read = DecodeResult::Ok;
            switch (type)
            {
            case Module_CentroidPosition: read = ReadInto<RttrpCentroidPosition>(c, ParseRttrpCentroidPosition, t.modules); break;
            case Module_Quaternion: read = ReadInto<RttrpQuaternion>(c, ParseRttrpQuaternion, t.modules); break;
            case Module_Euler: read = ReadInto<RttrpEuler>(c, ParseRttrpEuler, t.modules); break;
            case Module_LedPosition: read = ReadInto<RttrpLedPosition>(c, ParseRttrpLedPosition, t.modules); break;
            case Module_CentroidAccelVelocity:
                read = ReadInto<RttrpCentroidAccelVelocity>(c, ParseRttrpCentroidAccelVelocity, t.modules);
                break;
            case Module_LedAccelVelocity:
                read = ReadInto<RttrpLedAccelVelocity>(c, ParseRttrpLedAccelVelocity, t.modules);
                break;
            default:
                read = SkipModule(c);
                if (read == DecodeResult::Ok) ++t.skippedModules;
                break;
            }
            if (read != DecodeResult::Ok) return read;
        }
    }
    out.resize(used);
    return DecodeResult::Ok;
}
}  // namespace

DecodeResult DecodeRttrpPacket(const uint8_t* bytes, std::size_t length, RttrpPacket& out)
{
    out.header = RttrpHeader{};
    RttrpCursor c(bytes, length);
    DecodeResult result = DecodeResult::Ok;
    if (!ParseRttrpPacket(out.header, c))
        result = DecodeResult::TooShort;
    else if (!out.header.IsMotion())
        result = DecodeResult::NotMotion;
    else if (out.header.packetFormat != kPacketFormatRaw)
        // The same bytes read as raw modules would give trackables that were never sent.
        result = DecodeResult::NotRaw;
    else
        result = ReadTrackables(c, out.header.trackableCount, out.trackables);
    if (result != DecodeResult::Ok) out.trackables.clear();
    return result;
}
}  // namespace vxrttrp
