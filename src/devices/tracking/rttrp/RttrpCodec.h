// The BlackTrax tracking packets (RTTrP motion): an 18-byte header, then trackables, each a
// trackable module followed by its own modules. The header's integer signature says the byte
// order of every later integer (0x4154: big-endian, else little-endian) and its float
// signature that of the floating values (0x4334: big-endian, 0x3443: little-endian; any other
// value is not a motion packet).
//
// Every read is checked against the bytes received: a packet shorter than its counts and name
// lengths announce is refused whole, so a receiver keeps its last good packet. Modules of
// other kinds inside a trackable (zones, later versions' additions) are stepped over by their
// size field, which counts the whole module with its type and size. The decoders are pure
// functions of (bytes, length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vxrttrp
{
inline constexpr uint16_t kIntSignatureBigEndian = 0x4154;
inline constexpr uint16_t kFloatSignatureBigEndian = 0x4334;
inline constexpr uint16_t kFloatSignatureLittleEndian = 0x3443;
inline constexpr std::size_t kHeaderBytes = 18;

enum ModuleType : uint8_t
{
    Module_Trackable = 0x01,
    Module_TrackableWithTimestamp = 0x51,
    Module_CentroidPosition = 0x02,
    Module_Quaternion = 0x03,
    Module_Euler = 0x04,
    Module_LedPosition = 0x06,
    Module_CentroidAccelVelocity = 0x20,
    Module_LedAccelVelocity = 0x21,
};

// The two signatures of the packet a record came from.
struct Signatures
{
    uint16_t intSignature = 0;
    uint16_t floatSignature = 0;
    bool IntsBigEndian() const { return intSignature == kIntSignatureBigEndian; }
    bool FloatsBigEndian() const { return floatSignature == kFloatSignatureBigEndian; }
    bool IsMotion() const
    {
        return floatSignature == kFloatSignatureBigEndian || floatSignature == kFloatSignatureLittleEndian;
    }
};

constexpr uint8_t kPacketFormatRaw = 0;

struct RttrpHeader : Signatures
{
    uint16_t version = 0;
    uint32_t packetId = 0;
    uint8_t packetFormat = 0;  // 0 raw modules, 1 Protobuf, 2 Thrift: only raw is read
    uint16_t packetSize = 0;   // read, not used to bound the parse
    uint32_t context = 0;
    uint8_t trackableCount = 0;
};

struct RttrpTrackable : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    uint8_t nameLength = 0;
    std::string name;
    uint32_t timestamp = 0;  // 0 for type 0x01
    uint8_t moduleCount = 0;
};

struct RttrpCentroidPosition : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    uint16_t latency = 0;
    double x = 0, y = 0, z = 0;
};

struct RttrpQuaternion : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    uint16_t latency = 0;
    double qx = 0, qy = 0, qz = 0, qw = 0;
};

struct RttrpEuler : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    uint16_t latency = 0;
    uint16_t order = 0;
    double r1 = 0, r2 = 0, r3 = 0;  // degrees (radians on the wire)
};

struct RttrpLedPosition : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    uint16_t latency = 0;
    double x = 0, y = 0, z = 0;
    uint8_t index = 0;
};

struct RttrpCentroidAccelVelocity : Signatures
{
    uint8_t type = 0;
    uint16_t size = 0;
    double x = 0, y = 0, z = 0;
    float acceleration[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
};

struct RttrpLedAccelVelocity : RttrpCentroidAccelVelocity
{
    uint8_t index = 0;
};

using RttrpModule = std::variant<RttrpCentroidPosition, RttrpQuaternion, RttrpEuler, RttrpLedPosition,
                                 RttrpCentroidAccelVelocity, RttrpLedAccelVelocity>;

struct RttrpTrackableRecords
{
    RttrpTrackable trackable;
    std::vector<RttrpModule> modules;  // in packet order; skipped kinds leave no record
    int skippedModules = 0;
};

// The records of one packet, held together.
struct RttrpPacket
{
    RttrpHeader header;
    std::vector<RttrpTrackableRecords> trackables;
};

// A reading position over received bytes. Every reader takes its fields from the front and
// moves on; a reader that would pass the end reads nothing, returns false and leaves the
// position where it was.
class RttrpCursor
{
public:
    RttrpCursor(const uint8_t* bytes, std::size_t length, Signatures signatures = {})
        : data(bytes), size(length), sig(signatures) {}
    std::size_t Position() const { return pos; }
    std::size_t Remaining() const { return size - pos; }
    const Signatures& Sig() const { return sig; }
    void SetSignatures(const Signatures& s) { sig = s; }
    // The next byte without taking it; false at the end.
    bool Peek(uint8_t& out) const;
    bool Skip(std::size_t count);
    bool U8(uint8_t& out);
    bool U16(uint16_t& out);  // in the integer signature's byte order
    bool U32(uint32_t& out);
    bool U16BigEndian(uint16_t& out);
    bool F64(double& out);  // in the float signature's byte order
    bool F32(float& out);
    bool Text(std::size_t length, std::string& out);
    // The next `length` bytes where they lie, taken.
    bool Bytes(std::size_t length, const uint8_t*& at);

private:
    bool Take(std::size_t count, const uint8_t*& at);
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    Signatures sig;
};

// The header from the front of the bytes: signatures always big-endian, the other integers as
// the integer signature says. False (nothing read) for fewer than 18 bytes.
bool ParseRttrpPacket(RttrpHeader& out, RttrpCursor& cursor);
// One reader per record kind, each at the cursor's position with its signatures.
bool ParseRttrpTrackable(RttrpCursor& cursor, RttrpTrackable& out);
bool ParseRttrpCentroidPosition(RttrpCursor& cursor, RttrpCentroidPosition& out);
bool ParseRttrpQuaternion(RttrpCursor& cursor, RttrpQuaternion& out);
bool ParseRttrpEuler(RttrpCursor& cursor, RttrpEuler& out);
bool ParseRttrpLedPosition(RttrpCursor& cursor, RttrpLedPosition& out);
bool ParseRttrpCentroidAccelVelocity(RttrpCursor& cursor, RttrpCentroidAccelVelocity& out);
bool ParseRttrpLedAccelVelocity(RttrpCursor& cursor, RttrpLedAccelVelocity& out);

enum class DecodeResult
{
    Ok,
    TooShort,        // fewer bytes than a header
    NotMotion,       // a float signature of neither byte order: not parsed beyond the header
    NotRaw,          // a payload the header marks as Protobuf or Thrift: not parsed beyond it
    Truncated,       // the counts or sizes announce more than was received
    BadModuleSize,   // a module of another kind whose size cannot be stepped over
    NotFinite,       // a module value that is NaN, infinite or beyond a float
};
const char* DecodeResultText(DecodeResult result);

// The whole packet: the header, then per trackable its module and its modules. Anything but
// Ok leaves out with the header only (when one was read) and no trackables. The records of the
// packet `out` held before are written over in place, so that a receiver decoding one packet
// after another into the same value reuses their storage.
DecodeResult DecodeRttrpPacket(const uint8_t* bytes, std::size_t length, RttrpPacket& out);
}  // namespace vxrttrp
