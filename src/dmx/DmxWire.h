// The Art-Net and sACN datagrams this program sends and reads: templates patched in place for
// sending, and checked readers for what arrives from the lighting network.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxdmx
{
inline constexpr int kUniverseCount = 65536;
inline constexpr int kUniverseSize = 512;
inline constexpr uint16_t kArtNetPort = 6454;
inline constexpr uint16_t kSacnPort = 5568;

inline constexpr std::size_t kArtNetDatagramSize = 576;  // the largest Art-Net datagram read or sent
inline constexpr std::size_t kArtDmxSize = 530;          // header and 512 levels
inline constexpr std::size_t kArtPollSize = 14;
inline constexpr std::size_t kArtPollReplySize = 239;
inline constexpr std::size_t kArtSyncSize = 14;
inline constexpr std::size_t kArtTimeCodeSize = 19;
inline constexpr std::size_t kSacnPacketSize = 638;
inline constexpr std::size_t kSacnCidOffset = 22;  // the root layer's 16-byte component identifier

enum ArtOpCode : uint16_t
{
    ArtOp_Poll = 0x2000,
    ArtOp_PollReply = 0x2100,
    ArtOp_Dmx = 0x5000,
    ArtOp_Sync = 0x5200,
    ArtOp_TimeCode = 0x9700,
};

using ArtNetPacket = std::array<uint8_t, kArtNetDatagramSize>;
using SacnPacket = std::array<uint8_t, kSacnPacketSize>;

// "Art-Net\0", protocol version 14, the rest zero: every Art-Net datagram starts as a copy.
ArtNetPacket ArtNetTemplate();
// An E1.31 data packet with universe, sequence and levels zero; sourceName is cut to 63 bytes.
// The universes an sACN source may send (E1.31 reserves 0 and 64000 up).
inline constexpr int32_t kSacnFirstUniverse = 1;
inline constexpr int32_t kSacnLastUniverse = 63999;
inline constexpr bool IsSacnUniverse(int32_t u) { return u >= kSacnFirstUniverse && u <= kSacnLastUniverse; }
// The component identifier (CID) of the sACN source of that name: the same for the same name.
void SacnComponentId(const std::string& sourceName, uint8_t cid[16]);
SacnPacket SacnTemplate(const std::string& sourceName);

// The Art-Net OpCode of a datagram template (little-endian on the wire).
void SetArtOpCode(ArtNetPacket& packet, uint16_t opCode);
// ArtDmx: sequence, physical port, the 15-bit Port-Address and the 512 levels.
void PatchArtDmx(ArtNetPacket& packet, uint8_t sequence, uint8_t physical, int universe, const uint8_t* levels);
// ArtTimeCode Types: the frame rate a receiver counts the frames field in.
inline constexpr uint8_t kArtTimeCodeFilm = 0;       // 24 fps
inline constexpr uint8_t kArtTimeCodeEbu = 1;        // 25 fps
inline constexpr uint8_t kArtTimeCodeDropFrame = 2;  // 29.97 fps
inline constexpr uint8_t kArtTimeCodeSmpte = 3;      // 30 fps
// The Type for the rate of the timecode sent. The four Types name 24, 25, 29.97 and 30; any
// other rate takes the Type of its family: the NTSC rates 23.976 and 47.952 film, 59.94 and
// 119.88 drop-frame; multiples of 30 (60, 120) SMPTE, of 25 (50, 100) EBU, of 24 (48) film;
// every other rate SMPTE, the Type receivers assume most often.
uint8_t ArtTimeCodeTypeForRate(double framesPerSecond);
// The nominal frames a second of a Type: 24, 25 or 30 (drop-frame counts 30 labels a second).
int ArtTimeCodeTypeFrames(uint8_t type);
// One ArtTimeCode's fields: hours 0..23, minutes and seconds 0..59, frames within the Type's
// range (0..23, 0..24 or 0..29).
struct ArtTimeCodeFields
{
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint8_t type = kArtTimeCodeSmpte;
};
// A timeline's timecode as ArtTimeCode. The timeline numbers its frames without drops at its
// rate rounded to whole frames (29.97 counts 30 labels a second, 59.94 counts 60); the Type is
// ArtTimeCodeTypeForRate's. The frames become the Type's by their fraction of the second (50 and
// 100 to EBU 25, 60 to SMPTE 30, 48 to film 24, 15 to SMPTE 30 ...). For drop-frame the frames
// the show has played at 29.97 by the label's playhead time (59.94's in pairs) get their SMPTE
// drop-frame label, so that a receiver's clock counts the frames the show plays and reads the
// timeline's time. Hours run on a 24-hour clock.
ArtTimeCodeFields ArtTimeCodeForTimeline(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                                         double framesPerSecond);
// The SMPTE drop-frame label of the frame count `count` at 29.97 (hours on a 24-hour clock).
ArtTimeCodeFields DropFrameLabel(int64_t count);
// ArtTimeCode: the four fields and the Type.
void PatchArtTimeCode(ArtNetPacket& packet, const uint8_t hmsf[4], uint8_t type);
// The root Art-Net node's ArtPollReplies: this machine as a receiver, whose ports output DMX
// from the network (PortTypes 0x80) on the universes it reads (SwOut with the Net and Sub-Net of
// each reply). One reply describes at most four ports that share Net and Sub-Net; more ports, or
// ports of other Sub-Nets, go in further replies numbered by BindIndex (1 is the root). A node
// without ports still answers, with one reply of no ports. Universes beyond the 15-bit
// Port-Address are not advertised. receiving: DMX has arrived within the last second, which
// GoodOutput reports.
std::vector<ArtNetPacket> BuildArtPollReplies(const std::string& interfaceAddress, const std::string& shortName,
                                              const std::vector<int32_t>& universes, bool receiving);
// One ArtPollReply: up to four output ports (universes that share the top 11 bits of their
// Port-Address) under one BindIndex.
void BuildArtPollReply(ArtNetPacket& packet, const std::string& interfaceAddress, const std::string& shortName,
                       const std::vector<int32_t>& universes, uint8_t bindIndex, bool receiving);
inline constexpr int kArtNetMaxPortAddress = 0x7FFF;
// sACN data: sequence, universe and the 512 levels.
void PatchSacn(SacnPacket& packet, uint8_t sequence, int universe, const uint8_t* levels);
// The Options bit of an sACN data packet by which its source ends its stream on the universe.
inline constexpr uint8_t kSacnOptionStreamTerminated = 0x40;
// 239.255.hi.lo, the group of an sACN universe.
std::string SacnGroup(int universe);

// What a received datagram is. A datagram is read as from a zero-filled buffer of its
// protocol's largest size, so one that ends early reads zeros where it ends. The protocol's
// identifier decides whether it is counted; for sACN only a live data packet of start code 0
// carries levels.
enum class ReceivedKind
{
    Ignored,          // not this protocol (no Art-Net ID; no ACN identifier or preamble): not counted
    ArtPoll,
    ArtPollReply,
    ArtDmx,
    ArtTimeCode,
    ArtOther,         // an Art-Net OpCode this program does not read: counted only
    SacnLevels,
    SacnOther,        // sACN that carries no live levels (sync, discovery, another start code,
                      // preview or stream-terminated data): counted only
    BadLong,          // longer than the largest datagram of its protocol: not read, logged
};

struct ReceivedDatagram
{
    ReceivedKind kind = ReceivedKind::Ignored;
    int universe = -1;         // ArtDmx and sACN levels
    const uint8_t* levels = nullptr;
    std::size_t levelCount = 0;  // levels present in the datagram (the rest read as 0)
    // sACN data: the source's priority for the universe (levels), and whether the source ends
    // its stream on the universe with this packet (a stream-terminated data packet, no levels).
    uint8_t priority = 100;
    bool terminated = false;
};

// data/size: the datagram as it came; size may exceed the buffer that held it (a truncated read
// that reports its full length), which marks it long. levels point into data.
ReceivedDatagram ReadArtNet(const uint8_t* data, std::size_t size);
ReceivedDatagram ReadSacn(const uint8_t* data, std::size_t size);
const char* ReceivedKindText(ReceivedKind kind);

// What one ArtPollReply says of a node: its address, short name, BindIndex and the universes
// of the ports that output DMX from the network (PortTypes bit 7, protocol DMX512), each read to
// its bits (Net 7, Sub-Net 4, SwOut 4). Input-only ports and ports of other protocols are no
// universes to feed: they are counted in otherPorts.
struct PollReplyNode
{
    std::string ip;
    std::string name;
    int bindIndex = 1;  // 0 and 1 both name the root
    std::vector<int32_t> universes;
    int otherPorts = 0;
};
void ReadArtPollReply(const uint8_t* data, std::size_t size, PollReplyNode& node);
// The replies of one scan as nodes: every reply of one address is one node whose ports are
// those of its BindIndex pages in order (a page repeated by a later poll counted once), named
// after its root page. Nodes in the order their address first answered.
std::vector<PollReplyNode> MergeNodeReplies(const std::vector<PollReplyNode>& replies);
}  // namespace vxdmx
