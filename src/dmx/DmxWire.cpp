#include "dmx/DmxWire.h"

#include "core/util/StringHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vxdmx
{
namespace
{
constexpr char kArtNetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
// The namespace the sACN component identifiers of this program are made in.
constexpr uint8_t kSacnCidNamespace[16] = {0x56, 0x6F, 0x72, 0x65, 0x78, 0x61, 0x2D, 0x44,
                                           0x4D, 0x58, 0x2D, 0x73, 0x41, 0x43, 0x4E, 0x01};
// The E1.31 vectors and options bits a live data packet is recognised by.
constexpr uint32_t kSacnRootVectorData = 0x00000004;
constexpr uint32_t kSacnFramingVectorData = 0x00000002;
constexpr uint8_t kSacnDmpSetProperty = 0x02;
constexpr uint8_t kSacnAddressAndDataType = 0xA1;
constexpr uint8_t kSacnPreviewData = 0x80;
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
// A big-endian 32-bit field read through a bounded byte reader.
template <typename ByteAt>
uint32_t Get32At(const ByteAt& at, std::size_t i)
{
    return uint32_t(at(i)) << 24 | uint32_t(at(i + 1)) << 16 | uint32_t(at(i + 2)) << 8 | at(i + 3);
}

void PutText(uint8_t* at, std::size_t field, const std::string& text)
{
    // Always zero-terminated, and cut before a character that no longer fits whole: receivers
    // read these names as text (the sACN source name is UTF-8).
    const std::size_t n = CharacterCutLength(text, field - 1);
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

uint8_t ArtTimeCodeTypeForRate(double rate)
{
    if (!(rate > 0)) return kArtTimeCodeSmpte;
    // An NTSC rate is a whole rate times 1000/1001: 23.976, 29.97, 47.952, 59.94 ...
    const double whole = std::round(rate * 1.001);
    const bool ntsc = std::abs(rate - whole * 1000.0 / 1001.0) < 0.005 && std::abs(rate - std::round(rate)) > 0.005;
    if (ntsc && std::fmod(whole, 30.0) == 0) return kArtTimeCodeDropFrame;
    if (ntsc && std::fmod(whole, 24.0) == 0) return kArtTimeCodeFilm;
    const double rounded = std::round(rate);
    if (std::fmod(rounded, 30.0) == 0) return kArtTimeCodeSmpte;
    if (std::fmod(rounded, 25.0) == 0) return kArtTimeCodeEbu;
    if (std::fmod(rounded, 24.0) == 0) return kArtTimeCodeFilm;
    return kArtTimeCodeSmpte;
}

int ArtTimeCodeTypeFrames(uint8_t type)
{
    switch (type)
    {
    case kArtTimeCodeFilm: return 24;
    case kArtTimeCodeEbu: return 25;
    default: return 30;
    }
}

ArtTimeCodeFields DropFrameLabel(int64_t count)
{
    // 29.97 drop-frame leaves out labels 0 and 1 of every minute but each tenth: ten minutes
    // hold 17,982 frames (9 minutes of 1,798 and one of 1,800), a day 2,589,408.
    constexpr int64_t kTenMinutes = 17982, kMinute = 1798, kDay = 144 * kTenMinutes;
    count %= kDay;
    if (count < 0) count += kDay;
    const int64_t tens = count / kTenMinutes, rest = count % kTenMinutes;
    const int64_t label = count + 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / kMinute));
    ArtTimeCodeFields out;
    out.type = kArtTimeCodeDropFrame;
    out.frames = uint8_t(label % 30);
    out.seconds = uint8_t(label / 30 % 60);
    out.minutes = uint8_t(label / 1800 % 60);
    out.hours = uint8_t(label / 108000 % 24);
    return out;
}

ArtTimeCodeFields ArtTimeCodeForTimeline(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                                         double rate)
{
    const uint8_t type = ArtTimeCodeTypeForRate(rate);
    // The whole rate the timeline counts in, as its timecode conversion rounds it.
    const double rounded = std::round(rate);
    const int64_t whole = rounded >= 1 ? (rounded <= 1e6 ? int64_t(rounded) : int64_t(1000000)) : 1;
    const int64_t target = ArtTimeCodeTypeFrames(type);
    hours = std::max<int64_t>(0, hours);
    minutes = std::clamp<int64_t>(minutes, 0, 59);
    seconds = std::clamp<int64_t>(seconds, 0, 59);
    frames = std::clamp<int64_t>(frames, 0, whole - 1);
    if (type == kArtTimeCodeDropFrame)
    {
        // The timeline's label is its playhead time at the rounded rate (29.97 counts 30 labels a
        // second of playhead time), while the show plays 1000/1001 as many frames: the frames
        // played since 00:00:00:00 are the label's count times 1000/1001 (59.94's pairs of
        // frames then become one of 29.97's). Their drop-frame label is then the playhead's time
        // again, as drop-frame is made to be. A day of drop-frame labels is shorter than one of
        // the timeline's, so the count wraps, not the hours.
        const int64_t labels = ((hours * 60 + minutes) * 60 + seconds) * whole + frames;
        const int64_t played = (labels * 1000 + 500) / 1001;
        return DropFrameLabel(played * 30 / whole);
    }
    ArtTimeCodeFields out;
    out.type = type;
    out.hours = uint8_t(hours % 24);
    out.minutes = uint8_t(minutes);
    out.seconds = uint8_t(seconds);
    out.frames = uint8_t(std::min(frames * target / whole, target - 1));
    return out;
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
                       const std::vector<int32_t>& universes, uint8_t bindIndex, bool receiving)
{
    p = ArtNetTemplate();
    SetArtOpCode(p, ArtOp_PollReply);
    unsigned short a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(interfaceAddress.c_str(), "%hu.%hu.%hu.%hu", &a, &b, &c, &d) == 4)
    {
        const uint8_t ip[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
        std::memcpy(&p[10], ip, 4);
        std::memcpy(&p[207], ip, 4);  // BindIp: every page names the root's address
    }
    p[14] = 0x36;  // port 6454, little-endian
    p[15] = 0x19;
    p[16] = 1;
    p[17] = 0;
    const std::size_t ports = std::min<std::size_t>(universes.size(), 4);
    if (ports > 0)
    {
        // All ports of one reply share Net and Sub-Net: the caller groups them so.
        p[18] = uint8_t((universes[0] >> 8) & 0x7F);
        p[19] = uint8_t((universes[0] >> 4) & 0x0F);
    }
    p[20] = kOemHi;
    p[21] = kOemLo;
    // Indicators normal; the Port-Addresses are set on this machine, not by ArtAddress.
    p[23] = 0xD0;
    PutText(p.data() + 26, 18, shortName);
    PutText(p.data() + 44, 64, "Vorexa DMX In Node");
    PutText(p.data() + 108, 64, "This DMX Node can be found in DMX Out window");
    p[172] = 0;
    p[173] = uint8_t(ports);
    for (std::size_t i = 0; i < ports; ++i)
    {
        p[174 + i] = 0x80;                       // outputs DMX512 from the network
        p[182 + i] = receiving ? 0x80 : 0x00;    // GoodOutputA: data is being output
        p[190 + i] = uint8_t(universes[i] & 0x0F);  // SwOut
    }
    p[200] = 0x00;  // StNode
    p[211] = bindIndex;
    p[212] = 0x08;  // Status2: 15-bit Port-Addresses
}

std::vector<ArtNetPacket> BuildArtPollReplies(const std::string& interfaceAddress, const std::string& shortName,
                                              const std::vector<int32_t>& universes, bool receiving)
{
    std::vector<int32_t> ports;
    for (int32_t u : universes)
        if (u >= 0 && u <= kArtNetMaxPortAddress) ports.push_back(u);
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    std::vector<ArtNetPacket> replies;
    std::size_t i = 0;
    do
    {
        // A page: up to four ports from i on that share the top 11 bits of the Port-Address.
        std::vector<int32_t> page;
        while (i < ports.size() && page.size() < 4 && (page.empty() || (ports[i] >> 4) == (page[0] >> 4)))
            page.push_back(ports[i++]);
        ArtNetPacket packet{};
        // Past 255 pages there is no BindIndex left; so many ports are not advertised.
        if (replies.size() >= 255) break;
        BuildArtPollReply(packet, interfaceAddress, shortName, page, uint8_t(replies.size() + 1), receiving);
        replies.push_back(packet);
    } while (i < ports.size());
    return replies;
}

void SacnComponentId(const std::string& sourceName, uint8_t cid[16])
{
    // E1.31 names each source by its own CID, kept for the equipment's life: receivers merge
    // sources and check sequence numbers per CID, so two machines sharing one would be read as
    // one source whose packets come out of order. The CID is made from the source name (each
    // machine's own and stable) as a name-based UUID: two 64-bit FNV-1a hashes over the
    // namespace and the name, then the RFC 9562 version 8 and variant bits.
    uint64_t halves[2] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
    for (int h = 0; h < 2; ++h)
    {
        uint64_t hash = halves[h];
        const auto mix = [&hash](uint8_t byte) {
            hash ^= byte;
            hash *= 0x100000001B3ull;
        };
        mix(uint8_t(h));
        for (uint8_t byte : kSacnCidNamespace) mix(byte);
        for (char c : sourceName) mix(uint8_t(c));
        halves[h] = hash;
    }
    for (int i = 0; i < 8; ++i)
    {
        cid[i] = uint8_t(halves[0] >> (56 - 8 * i));
        cid[8 + i] = uint8_t(halves[1] >> (56 - 8 * i));
    }
    cid[6] = uint8_t((cid[6] & 0x0F) | 0x80);  // version 8
    cid[8] = uint8_t((cid[8] & 0x3F) | 0x80);  // variant 10
}

SacnPacket SacnTemplate(const std::string& sourceName)
{
    SacnPacket p{};
    Put16(&p[0], 0x0010);
    std::memcpy(&p[4], kAcnId, 12);
    Put16(&p[16], 0x7000 | 622);
    Put32(&p[18], 4);
    SacnComponentId(sourceName, &p[kSacnCidOffset]);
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
    // Read as from a zero-filled buffer of the largest datagram: what the datagram lacks is 0.
    const auto at = [data, size](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    if (size > kArtNetDatagramSize) return {ReceivedKind::BadLong};
    for (std::size_t i = 0; i < sizeof kArtNetId; ++i)
        if (at(i) != uint8_t(kArtNetId[i])) return {};  // not Art-Net: ignored
    ReceivedDatagram r;
    switch (uint16_t(at(8) | at(9) << 8))
    {
    case ArtOp_Poll: r.kind = ReceivedKind::ArtPoll; break;
    case ArtOp_PollReply: r.kind = ReceivedKind::ArtPollReply; break;
    case ArtOp_Dmx:
        // The Port-Address has 15 bits: a Net with its eighth bit set addresses no universe,
        // and read whole it would drive one that only sACN reaches. Counted, not taken.
        if (at(15) & 0x80)
        {
            r.kind = ReceivedKind::ArtOther;
            break;
        }
        // Length counts the channels the packet carries: those of them the datagram holds are
        // the levels, every other channel 0. Bytes a sender left past Length are no levels.
        // Sequence is not used.
        r.kind = ReceivedKind::ArtDmx;
        r.universe = at(14) | at(15) << 8;
        r.levels = size > 18 ? data + 18 : nullptr;
        r.levelCount = size > 18 ? std::min<std::size_t>({size - 18, std::size_t(at(16) << 8 | at(17)), kUniverseSize}) : 0;
        break;
    case ArtOp_TimeCode: r.kind = ReceivedKind::ArtTimeCode; break;
    default: r.kind = ReceivedKind::ArtOther; break;
    }
    return r;
}

ReceivedDatagram ReadSacn(const uint8_t* data, std::size_t size)
{
    const auto at = [data, size](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    if (size > kSacnPacketSize) return {ReceivedKind::BadLong};
    for (std::size_t i = 0; i < sizeof kAcnId; ++i)
        if (at(4 + i) != kAcnId[i]) return {};  // not E1.31: ignored
    // E1.31 has a receiver discard a root layer whose preamble is not 16 bytes long or that
    // carries a post-amble, as one without the identifier.
    if ((at(0) << 8 | at(1)) != 0x0010 || (at(2) << 8 | at(3)) != 0) return {};
    // Levels come only from an E1.31 data packet (root vector 4, framing vector 2, DMP set
    // property) of start code 0: sync and universe-discovery packets (root vector 8) and other
    // start codes, above all 0xDD per-address priority whose bytes are priorities rather than
    // levels, are counted and left alone. So are data the sender marks as preview only or as
    // the end of its stream. The receive loop judges the priority and the sequence.
    ReceivedDatagram r;
    r.kind = ReceivedKind::SacnOther;
    const uint8_t options = at(112);
    // E1.31 has a receiver discard a DMP layer whose address and data type, first property
    // address or address increment is not the one DMX data is sent with; a field the datagram
    // ends before is not there to be wrong (the cut packet reads as one without levels).
    const auto field = [&](std::size_t i, unsigned width, unsigned value) {
        if (size < i + width) return true;
        return (width == 1 ? unsigned(at(i)) : unsigned(at(i) << 8 | at(i + 1))) == value;
    };
    const bool dmxLayout = field(118, 1, kSacnAddressAndDataType) && field(119, 2, 0) && field(121, 2, 1);
    const bool dataPacket = Get32At(at, 18) == kSacnRootVectorData && Get32At(at, 40) == kSacnFramingVectorData;
    if (dataPacket && (options & kSacnOptionStreamTerminated) != 0)
    {
        // The source leaves the universe: E1.31 has a receiver let go of it at once.
        r.terminated = true;
        r.universe = at(113) << 8 | at(114);
        return r;
    }
    if (!dataPacket || at(117) != kSacnDmpSetProperty || !dmxLayout || at(125) != 0 || (options & kSacnPreviewData) != 0)
        return r;
    r.kind = ReceivedKind::SacnLevels;
    r.universe = at(113) << 8 | at(114);
    r.priority = at(108);
    // The property value count is the start code and the slots that follow it: a datagram's
    // bytes past them are no levels.
    const std::size_t count = std::size_t(at(123) << 8 | at(124));
    const std::size_t slots = count > 0 ? count - 1 : 0;
    r.levels = size > 126 ? data + 126 : nullptr;
    r.levelCount = size > 126 ? std::min<std::size_t>({size - 126, slots, kUniverseSize}) : 0;
    return r;
}

const char* ReceivedKindText(ReceivedKind kind)
{
    return kind == ReceivedKind::BadLong ? "too long" : "";
}

void ReadArtPollReply(const uint8_t* data, std::size_t size, PollReplyNode& node)
{
    const auto at = [data, size](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    char ip[32];
    std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", at(10), at(11), at(12), at(13));
    node.ip = ip;
    node.name.clear();
    for (std::size_t i = 26; i < 26 + 17 && at(i) != 0; ++i) node.name.push_back(char(at(i)));
    node.bindIndex = std::max<int>(1, at(211));
    node.universes.clear();
    node.otherPorts = 0;
    // One reply describes at most four ports. PortTypes says which there are: Art-Net lets a
    // node leave NumPorts at 0 (or count only its inputs), so a port it types is read whatever
    // NumPorts holds.
    const int count = std::min(at(172) * 256 + at(173), 4);
    const int net = at(18) & 0x7F, subNet = at(19) & 0x0F;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t type = at(174 + std::size_t(i));
        if (i >= count && type == 0) continue;
        if ((type & 0x80) == 0 || (type & 0x3F) != 0)
        {
            ++node.otherPorts;
            continue;
        }
        node.universes.push_back(net << 8 | subNet << 4 | (at(190 + std::size_t(i)) & 0x0F));
    }
}

std::vector<PollReplyNode> MergeNodeReplies(const std::vector<PollReplyNode>& replies)
{
    struct Pages
    {
        std::vector<const PollReplyNode*> byIndex;  // the first reply of each BindIndex, in order
    };
    std::vector<std::string> order;
    std::vector<Pages> pages;
    for (const PollReplyNode& r : replies)
    {
        const auto it = std::find(order.begin(), order.end(), r.ip);
        Pages* node = nullptr;
        if (it == order.end())
        {
            order.push_back(r.ip);
            node = &pages.emplace_back();
        }
        else node = &pages[std::size_t(it - order.begin())];
        const bool seen = std::any_of(node->byIndex.begin(), node->byIndex.end(),
                                      [&r](const PollReplyNode* p) { return p->bindIndex == r.bindIndex; });
        if (!seen) node->byIndex.push_back(&r);
    }
    std::vector<PollReplyNode> nodes;
    for (Pages& node : pages)
    {
        std::stable_sort(node.byIndex.begin(), node.byIndex.end(),
                         [](const PollReplyNode* a, const PollReplyNode* b) { return a->bindIndex < b->bindIndex; });
        PollReplyNode merged;
        merged.ip = node.byIndex.front()->ip;
        merged.name = node.byIndex.front()->name;
        merged.bindIndex = node.byIndex.front()->bindIndex;
        for (const PollReplyNode* page : node.byIndex)
        {
            merged.universes.insert(merged.universes.end(), page->universes.begin(), page->universes.end());
            merged.otherPorts += page->otherPorts;
        }
        nodes.push_back(std::move(merged));
    }
    return nodes;
}
}  // namespace vxdmx
