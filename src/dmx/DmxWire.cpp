#include "dmx/DmxWire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vxdmx
{
namespace
{
constexpr char kArtNetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
// The component identifier of every sACN packet this program sends (one fixed value).
constexpr uint8_t kSacnCid[16] = {0x56, 0x6F, 0x72, 0x65, 0x78, 0x61, 0x2D, 0x44,
                                  0x4D, 0x58, 0x2D, 0x73, 0x41, 0x43, 0x4E, 0x01};
// OemUnknown: this program has no OEM code of its own.
constexpr uint8_t kOemHi = 0x00, kOemLo = 0xFF;

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value & 0xFF);
}
void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (24 - 8 * i));
}
uint32_t Get32(const uint8_t* at) { return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]; }

void PutText(uint8_t* at, std::size_t field, const std::string& text)
{
    const std::size_t n = std::min(text.size(), field - 1);  // always zero-terminated
    std::memcpy(at, text.data(), n);
}
}  // namespace

ArtNetPacket ArtNetTemplate()
{
    ArtNetPacket p{};
    std::memcpy(p.data(), kArtNetId, 8);
    p[10] = 0;
    p[11] = 14;
    return p;
}

void SetArtOpCode(ArtNetPacket& packet, uint16_t opCode)
{
    packet[8] = uint8_t(opCode & 0xFF);
    packet[9] = uint8_t(opCode >> 8);
}

void PatchArtDmx(ArtNetPacket& packet, uint8_t sequence, uint8_t physical, int universe, const uint8_t* levels)
{
    SetArtOpCode(packet, ArtOp_Dmx);
    packet[12] = sequence;
    packet[13] = physical;
    packet[14] = uint8_t(universe & 0xFF);
    packet[15] = uint8_t((universe >> 8) & 0xFF);
    packet[16] = 0x02;
    packet[17] = 0x00;
    std::memcpy(packet.data() + 18, levels, kUniverseSize);
}

uint8_t ArtTimeCodeType(double fps)
{
    if (fps < 24.5) return 0;
    if (fps < 27.5) return 1;
    if (fps < 29.985) return 2;
    return 3;
}

void PatchArtTimeCode(ArtNetPacket& packet, const uint8_t hmsf[4], uint8_t type)
{
    SetArtOpCode(packet, ArtOp_TimeCode);
    packet[12] = packet[13] = 0;
    packet[14] = hmsf[3];
    packet[15] = hmsf[2];
    packet[16] = hmsf[1];
    packet[17] = hmsf[0];
    packet[18] = type;
}

void BuildArtPollReply(ArtNetPacket& p, const std::string& interfaceAddress, const std::string& shortName,
                       int inputPortCount)
{
    p = ArtNetTemplate();
    SetArtOpCode(p, ArtOp_PollReply);
    unsigned short a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(interfaceAddress.c_str(), "%hu.%hu.%hu.%hu", &a, &b, &c, &d) == 4)
    {
        p[10] = uint8_t(a);
        p[11] = uint8_t(b);
        p[12] = uint8_t(c);
        p[13] = uint8_t(d);
    }
    p[14] = 0x36;  // port 6454, little-endian
    p[15] = 0x19;
    p[16] = 1;
    p[17] = 0;
    p[20] = kOemHi;
    p[21] = kOemLo;
    p[23] = 0xF0;
    PutText(p.data() + 26, 18, shortName);
    PutText(p.data() + 44, 64, "Vorexa DMX In Node");
    PutText(p.data() + 108, 64, "This DMX Node can be found in DMX Out window");
    const int ports = std::max(0, inputPortCount);
    p[172] = uint8_t(ports >> 8);
    p[173] = uint8_t(ports & 0xFF);
    for (int i = 0; i < std::min(ports, 4); ++i)
    {
        p[174 + i] = 0x40;
        p[178 + i] = 0x92;
    }
}

SacnPacket SacnTemplate(const std::string& sourceName)
{
    SacnPacket p{};
    Put16(&p[0], 0x0010);
    std::memcpy(&p[4], kAcnId, 12);
    Put16(&p[16], 0x7000 | 622);
    Put32(&p[18], 4);
    std::memcpy(&p[22], kSacnCid, 16);
    Put16(&p[38], 0x7000 | 600);
    Put32(&p[40], 2);
    PutText(&p[44], 64, sourceName);
    p[108] = 100;
    Put16(&p[115], 0x7000 | 523);
    p[117] = 0x02;
    p[118] = 0xA1;
    Put16(&p[121], 1);
    Put16(&p[123], 513);
    return p;
}

void PatchSacn(SacnPacket& packet, uint8_t sequence, int universe, const uint8_t* levels)
{
    packet[111] = sequence;
    Put16(&packet[113], uint16_t(universe));
    packet[125] = 0;
    std::memcpy(&packet[126], levels, kUniverseSize);
}

std::string SacnGroup(int universe)
{
    return "239.255." + std::to_string((universe >> 8) & 0xFF) + "." + std::to_string(universe & 0xFF);
}

ReceivedDatagram ReadArtNet(const uint8_t* data, std::size_t size)
{
    ReceivedDatagram r;
    if (size < 8 || std::memcmp(data, kArtNetId, 8) != 0) return r;  // not Art-Net: ignored
    if (size > kArtNetDatagramSize) return {ReceivedKind::BadLong};
    if (size < 10) return {ReceivedKind::BadShort};
    const uint16_t op = uint16_t(data[8] | data[9] << 8);
    switch (op)
    {
    case ArtOp_Poll: r.kind = ReceivedKind::ArtPoll; break;
    case ArtOp_PollReply:
        r.kind = size < 194 ? ReceivedKind::BadShort : ReceivedKind::ArtPollReply;
        break;
    case ArtOp_Dmx:
        // Header up to the Port-Address and the length field; missing levels read as 0.
        if (size < 18) return {ReceivedKind::BadShort};
        r.kind = ReceivedKind::ArtDmx;
        r.universe = data[14] | data[15] << 8;
        r.levels = data + 18;
        r.levelCount = std::min<std::size_t>(size - 18, kUniverseSize);
        break;
    case ArtOp_TimeCode: r.kind = size < kArtTimeCodeSize ? ReceivedKind::BadShort : ReceivedKind::ArtTimeCode; break;
    default: r.kind = ReceivedKind::ArtOther; break;
    }
    return r;
}

ReceivedDatagram ReadSacn(const uint8_t* data, std::size_t size)
{
    ReceivedDatagram r;
    if (size < 16 || std::memcmp(data + 4, kAcnId, 12) != 0) return r;  // not E1.31: ignored
    if (size > kSacnPacketSize) return {ReceivedKind::BadLong};
    if (size < 44) return {ReceivedKind::BadShort};
    // Only E1.31 data packets carry levels: root vector 4 and framing vector 2. Sync (framing
    // vector 1) and universe discovery (root vector 8) share the identifier but hold no levels.
    if (Get32(data + 18) != 4 || Get32(data + 40) != 2) return {ReceivedKind::SacnNotLevels};
    if (size < 126) return {ReceivedKind::BadShort};
    if (data[117] != 0x02) return {ReceivedKind::SacnNotLevels};
    if (data[125] != 0) return {ReceivedKind::SacnNotDimmer};
    r.kind = ReceivedKind::SacnLevels;
    r.universe = data[113] << 8 | data[114];
    r.levels = data + 126;
    r.levelCount = std::min<std::size_t>(size - 126, kUniverseSize);
    return r;
}

const char* ReceivedKindText(ReceivedKind kind)
{
    switch (kind)
    {
    case ReceivedKind::BadShort: return "too short";
    case ReceivedKind::BadLong: return "too long";
    case ReceivedKind::SacnNotDimmer: return "not dimmer data (start code other than 0)";
    case ReceivedKind::SacnNotLevels: return "not a data packet (sync, discovery or another vector)";
    default: return "";
    }
}

bool ReadArtPollReply(const uint8_t* data, std::size_t size, PollReplyNode& node)
{
    if (size < 194) return false;
    char ip[32];
    std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", data[10], data[11], data[12], data[13]);
    node.ip = ip;
    const char* name = reinterpret_cast<const char*>(data + 26);
    node.name.assign(name, strnlen(name, 17));
    const int count = data[172] * 256 + data[173];
    node.portCount = std::min(count, 4);
    for (int i = 0; i < node.portCount; ++i) node.universes[i] = data[18] * 256 + data[19] * 16 + data[190 + i];
    return true;
}
}  // namespace vxdmx
