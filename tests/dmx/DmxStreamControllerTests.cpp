// The streaming engine over real loopback sockets: what it sends, what it takes from hostile
// peers, and the faults of the fill, the pacing and the receive threads.
#include "dmx/DmxStreamController.h"
#include "dmx/DmxTestKit.h"
#include "support/OwnMulticastChild.h"
#include "support/PeerHost.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <cstring>
#include <filesystem>

using namespace vxdmx;
using dmxtest::UdpPeer;
using dmxtest::WaitFor;

namespace
{
// An engine with its own buffers, locks and node list, on ports of the test's choosing.
struct EngineRig
{
    DmxUniverses universes;
    std::mutex sendLock, queueLock;
    std::vector<DmxQueuedWrite> queue;
    std::vector<DmxNodeRecord> records;
    std::vector<DmxNodeRecord*> nodes;
    DmxNetworkSettings settings;
    std::unique_ptr<dmxStreamController> engine;
    uint16_t artNetPort = dmxtest::FreeUdpPort();
    uint16_t sacnPort = dmxtest::FreeUdpPort();

    EngineRig()
    {
        universes.Allocate();
        settings.receiverIp = "127.0.0.1";
        engine = std::make_unique<dmxStreamController>(
            dmxStreamController::Shared{&universes, &sendLock, &queueLock, &queue, &nodes, &settings});
        engine->localMachineName = [] { return std::string("rig"); };
        engine->localDataAddress = [] { return std::string("10.255.255.1"); };
        // Broadcasts stay on this machine.
        engine->SetEndpoints(artNetPort, sacnPort, "127.0.0.1");
    }
    void AddNode(int protocol, std::vector<int32_t> universes)
    {
        DmxNodeRecord r;
        r.ip = "127.0.0.1";
        r.protocol = protocol;
        r.portUniverses = std::move(universes);
        records.push_back(r);
        nodes.clear();
        for (DmxNodeRecord& n : records) nodes.push_back(&n);
    }
    ~EngineRig()
    {
        engine->SendDMX = engine->ReadDMX = engine->ReadSAcn = false;
        engine->Restart();
        engine.reset();
    }
};

std::vector<uint8_t> SacnLevels(int universe, uint8_t firstLevel)
{
    SacnPacket p = SacnTemplate("peer.sACN");
    uint8_t levels[512] = {firstLevel};
    PatchSacn(p, 0, universe, levels);
    return std::vector<uint8_t>(p.begin(), p.end());
}

// An E1.31 synchronization packet: the extended root vector, framing vector 1.
std::vector<uint8_t> SacnSync(int syncUniverse)
{
    std::vector<uint8_t> p(49, 0);
    const SacnPacket data = SacnTemplate("peer.sACN");
    std::copy(data.begin(), data.begin() + 38, p.begin());
    p[16] = 0x70, p[17] = 49 - 16;
    p[21] = 0x08;
    p[38] = 0x70, p[39] = 49 - 38;
    p[43] = 0x01;
    p[45] = uint8_t(syncUniverse >> 8), p[46] = uint8_t(syncUniverse & 0xFF);
    return p;
}

// An E1.31 universe discovery packet: the extended root vector, framing vector 2, one page
// listing the universes.
std::vector<uint8_t> SacnDiscovery(const std::vector<int>& universes)
{
    const std::size_t size = 120 + 2 * universes.size();
    std::vector<uint8_t> p(size, 0);
    const SacnPacket data = SacnTemplate("peer.sACN");
    std::copy(data.begin(), data.begin() + 38, p.begin());
    p[16] = uint8_t(0x70 | (size - 16) >> 8), p[17] = uint8_t((size - 16) & 0xFF);
    p[21] = 0x08;
    p[38] = uint8_t(0x70 | (size - 38) >> 8), p[39] = uint8_t((size - 38) & 0xFF);
    p[43] = 0x02;
    std::memcpy(&p[44], "peer.sACN", 9);
    p[112] = uint8_t(0x70 | (size - 112) >> 8), p[113] = uint8_t((size - 112) & 0xFF);
    p[117] = 0x01;
    for (std::size_t i = 0; i < universes.size(); ++i)
        p[120 + 2 * i] = uint8_t(universes[i] >> 8), p[121 + 2 * i] = uint8_t(universes[i] & 0xFF);
    return p;
}

std::vector<uint8_t> ArtDmx(int universe, uint8_t firstLevel, std::size_t size = kArtDmxSize)
{
    ArtNetPacket p = ArtNetTemplate();
    uint8_t levels[512] = {firstLevel};
    std::memset(levels + 1, firstLevel, 511);
    PatchArtDmx(p, 0, 0, universe, levels);
    return std::vector<uint8_t>(p.begin(), p.begin() + size);
}
}  // namespace

TEST(DmxWire, TheSacnDataPacketCarriesTheE131Layers)
{
    const SacnPacket p = SacnTemplate("rig.sACN");
    EXPECT_EQ(p.size(), 638u);
    EXPECT_EQ(0, std::memcmp(&p[4], "ASC-E1.17\0\0\0", 12));
    const std::pair<std::size_t, std::vector<uint8_t>> fields[] = {
        {0, {0x00, 0x10}},               {16, {0x72, 0x6E}}, {18, {0, 0, 0, 4}}, {38, {0x72, 0x58}},
        {40, {0, 0, 0, 2}},              {108, {100}},       {115, {0x72, 0x0B}}, {117, {0x02, 0xA1}},
        {121, {0, 1, 0x02, 0x01, 0x00}},
    };
    for (const auto& [at, bytes] : fields)
        for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(p[at + i], bytes[i]) << "byte " << at + i;
    EXPECT_STREQ(reinterpret_cast<const char*>(&p[44]), "rig.sACN");
}

// Each machine is its own sACN source: receivers merge sources and check sequence numbers by
// the CID, so two machines sending under one CID would be read as one source whose packets come
// out of order. The CID is a UUID (version and variant bits set) made from the source name: the
// same name gives the same CID run after run, another name another.
TEST(DmxWire, EachSacnSourceNameHasItsOwnStableComponentId)
{
    const auto cid = [](const std::string& name) {
        const SacnPacket p = SacnTemplate(name);
        return std::vector<uint8_t>(p.begin() + 22, p.begin() + 38);
    };
    const std::vector<uint8_t> a = cid("stage-a.sACN"), b = cid("stage-b.sACN"), c = cid("stage-c.sACN");
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(a, cid("stage-a.sACN"));
    for (const std::vector<uint8_t>& id : {a, b, c})
    {
        EXPECT_EQ(id[6] >> 4, 8) << "UUID version";
        EXPECT_EQ(id[8] >> 6, 2) << "UUID variant";
    }
}

// A name too long for its field is cut before the character that no longer fits whole, so the
// sACN source name (UTF-8 by E1.31) and the poll reply's names stay whole text, always ended
// by a zero.
TEST(DmxWire, NamesTooLongForTheirFieldsAreCutBetweenCharacters)
{
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct Case
    {
        const char* what;
        std::string name;
        std::string sacnExpected;   // field of 64 bytes
        std::string shortExpected;  // poll reply short name, field of 18 bytes
    };
    const std::string ascii62(62, 'a');
    const Case cases[] = {
        {"fits", "R" + e + "gie", "R" + e + "gie", "R" + e + "gie"},
        {"last character straddles the sACN field", ascii62 + e, ascii62, std::string(17, 'a')},
        {"last character ends the sACN field", std::string(61, 'a') + e, std::string(61, 'a') + e,
         std::string(17, 'a')},
        {"last character straddles the short name", std::string(16, 'b') + e + "cc", std::string(16, 'b') + e + "cc",
         std::string(16, 'b')},
        {"three-byte character", std::string(15, 'c') + "\xE2\x82\xAC" + "d", std::string(15, 'c') + "\xE2\x82\xAC" + "d",
         std::string(15, 'c')},
    };
    for (const Case& c : cases)
    {
        const SacnPacket p = SacnTemplate(c.name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), c.sacnExpected) << c.what;
        EXPECT_EQ(p[107], 0) << c.what;
        const std::vector<ArtNetPacket> replies = BuildArtPollReplies("10.0.0.2", c.name, {1}, false);
        ASSERT_FALSE(replies.empty()) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&replies[0][26])), c.shortExpected) << c.what;
        EXPECT_EQ(replies[0][43], 0) << c.what;
    }
}

// A received sACN datagram with the identifier is counted; only a live E1.31 data packet of
// start code 0 carries levels, and one that ends early reads zeros where it ends.
TEST(DmxWire, ReceivedSacnCarriesLevelsOnlyInLiveStartCodeZeroData)
{
    struct Case
    {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> bytes;
        std::size_t size;
        ReceivedKind kind;
        int universe;
        std::size_t levels;
    };
    const Case cases[] = {
        {"a data packet", 0, {}, 638, ReceivedKind::SacnLevels, 7, 512},
        {"ends early", 0, {}, 130, ReceivedKind::SacnLevels, 7, 4},
        // The property value count is the start code and the slots the packet carries: bytes
        // of a longer datagram past them are no levels.
        {"24 slots in a whole datagram", 123, {0, 25}, 638, ReceivedKind::SacnLevels, 7, 24},
        {"the start code only", 123, {0, 1}, 638, ReceivedKind::SacnLevels, 7, 0},
        {"a count past 513", 123, {0x02, 0x58}, 638, ReceivedKind::SacnLevels, 7, 512},
        {"priority 200 and sequence 9", 108, {200, 0, 0, 9}, 638, ReceivedKind::SacnLevels, 7, 512},
        {"force synchronization", 112, {0x20}, 638, ReceivedKind::SacnLevels, 7, 512},
        {"the universe but no levels", 0, {}, 120, ReceivedKind::SacnLevels, 7, 0},
        {"per-address priority (start code 0xDD)", 125, {0xDD}, 638, ReceivedKind::SacnOther, -1, 0},
        {"text (start code 0x17)", 125, {0x17}, 638, ReceivedKind::SacnOther, -1, 0},
        {"preview data", 112, {0x80}, 638, ReceivedKind::SacnOther, -1, 0},
        // A terminated stream names the universe its source leaves.
        {"stream terminated", 112, {0x40}, 638, ReceivedKind::SacnOther, 7, 0},
        {"a terminated stream's last packet, no slots", 112, {0x40}, 126, ReceivedKind::SacnOther, 7, 0},
        {"extended root vector (sync, discovery)", 18, {0, 0, 0, 8}, 638, ReceivedKind::SacnOther, -1, 0},
        {"synchronization framing vector", 40, {0, 0, 0, 1}, 49, ReceivedKind::SacnOther, -1, 0},
        {"another DMP vector", 117, {0x03}, 638, ReceivedKind::SacnOther, -1, 0},
        // E1.31 has receivers discard a DMP layer of another address and data type, first
        // property address or address increment.
        {"another address and data type", 118, {0xA2}, 638, ReceivedKind::SacnOther, -1, 0},
        {"a first property address past 0", 119, {0, 1}, 638, ReceivedKind::SacnOther, -1, 0},
        {"an address increment of 2", 121, {0, 2}, 638, ReceivedKind::SacnOther, -1, 0},
        {"ends before the framing vector", 0, {}, 30, ReceivedKind::SacnOther, -1, 0},
        {"no identifier", 4, {'X'}, 638, ReceivedKind::Ignored, -1, 0},
        // E1.31 has receivers discard a root layer whose preamble is not 16 bytes or that
        // has a post-amble, as one without the identifier.
        {"a preamble size of 17", 0, {0x00, 0x11}, 638, ReceivedKind::Ignored, -1, 0},
        {"a post-amble", 2, {0x00, 0x01}, 638, ReceivedKind::Ignored, -1, 0},
        {"shorter than the identifier", 0, {}, 12, ReceivedKind::Ignored, -1, 0},
        {"too long", 0, {}, 700, ReceivedKind::BadLong, -1, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SacnLevels(7, 9);
        bytes.resize(std::max<std::size_t>(c.size, bytes.size()));
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
        const ReceivedDatagram d = ReadSacn(bytes.data(), c.size);
        EXPECT_EQ(int(d.kind), int(c.kind)) << c.what;
        EXPECT_EQ(d.universe, c.universe) << c.what;
        EXPECT_EQ(d.levelCount, c.levels) << c.what;
        EXPECT_EQ(d.terminated, c.bytes == std::vector<uint8_t>{0x40}) << c.what;
    }
}

// A received Art-Net datagram with the ID is read as from a zero-filled buffer: one too short
// for its OpCode's fields is still taken, its missing fields 0.
TEST(DmxWire, ShortArtNetDatagramsReadZerosWhereTheyEnd)
{
    struct Case
    {
        const char* what;
        std::size_t size;
        ReceivedKind kind;
        int universe;
        std::size_t levels;
        uint8_t net = 0x02;
        int length = 512;  // the Length field
    };
    const Case cases[] = {
        {"the whole ArtDmx", kArtDmxSize, ReceivedKind::ArtDmx, 0x0203, 512},
        // Length counts the channels the packet carries; what the datagram holds past them is
        // no level, whatever a sender left there.
        {"Length 2 in a whole datagram", kArtDmxSize, ReceivedKind::ArtDmx, 0x0203, 2, 0x02, 2},
        {"an odd Length", kArtDmxSize, ReceivedKind::ArtDmx, 0x0203, 3, 0x02, 3},
        {"Length past 512", kArtDmxSize, ReceivedKind::ArtDmx, 0x0203, 512, 0x02, 600},
        {"Length 512 in a datagram of two levels", 20, ReceivedKind::ArtDmx, 0x0203, 2},
        {"two levels", 20, ReceivedKind::ArtDmx, 0x0203, 2},
        {"no levels", 18, ReceivedKind::ArtDmx, 0x0203, 0},
        {"half the Port-Address", 15, ReceivedKind::ArtDmx, 0x0003, 0},
        {"the highest Port-Address", kArtDmxSize, ReceivedKind::ArtDmx, 0x7F03, 512, 0x7F},
        // The Port-Address has 15 bits: a Net with its eighth bit set names no universe (it
        // would land on one that only sACN can reach).
        {"a Net past 7 bits", kArtDmxSize, ReceivedKind::ArtOther, -1, 0, 0x82},
        {"the OpCode's low byte only", 9, ReceivedKind::ArtOther, -1, 0},
        {"the ID only", 8, ReceivedKind::ArtOther, -1, 0},
        {"part of the ID", 6, ReceivedKind::Ignored, -1, 0},
        {"too long", 577, ReceivedKind::BadLong, -1, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = ArtDmx(0x0203, 5);
        bytes[15] = c.net;
        bytes[16] = uint8_t(c.length >> 8);
        bytes[17] = uint8_t(c.length & 0xFF);
        bytes.resize(std::max<std::size_t>(c.size, bytes.size()));
        const ReceivedDatagram d = ReadArtNet(bytes.data(), c.size);
        EXPECT_EQ(int(d.kind), int(c.kind)) << c.what;
        EXPECT_EQ(d.universe, c.universe) << c.what;
        EXPECT_EQ(d.levelCount, c.levels) << c.what;
    }
    // An ArtPollReply that ends before its port fields lists a node without ports.
    ArtNetPacket reply{};
    BuildArtPollReply(reply, "10.1.2.3", "desk", {1, 2, 3}, 1, false);
    EXPECT_EQ(int(ReadArtNet(reply.data(), 40).kind), int(ReceivedKind::ArtPollReply));
    PollReplyNode node;
    ReadArtPollReply(reply.data(), 40, node);
    EXPECT_EQ(node.ip, "10.1.2.3");
    EXPECT_EQ(node.name, "desk");
    EXPECT_TRUE(node.universes.empty());
}

namespace
{
// An ArtPollReply as an Art-Net 4 node sends it: Net, Sub-Net, NumPorts, PortTypes, SwOut and
// BindIndex as given, every other byte as the standard leaves it.
ArtNetPacket NodeReply(const char* ip, const char* name, int net, int subNet, int numPorts, std::vector<int> types,
                       std::vector<int> swOut, int bindIndex)
{
    ArtNetPacket p{};
    BuildArtPollReply(p, ip, name, {}, 1, false);
    p[18] = uint8_t(net);
    p[19] = uint8_t(subNet);
    p[172] = uint8_t(numPorts >> 8);
    p[173] = uint8_t(numPorts);
    for (std::size_t i = 0; i < types.size(); ++i) p[174 + i] = uint8_t(types[i]);
    for (std::size_t i = 0; i < swOut.size(); ++i) p[190 + i] = uint8_t(swOut[i]);
    p[211] = uint8_t(bindIndex);
    return p;
}
}  // namespace

// Replies of real nodes are read to the bits their fields have: Net 7 bits, Sub-Net and SwOut 4
// (nodes put other things in the rest); only ports that output DMX512 from the network are
// universes to feed; one reply describes at most four ports, the ones its PortTypes gives.
TEST(DmxWire, APollReplyIsReadToItsFieldsBitsAndOnlyItsOutputPortsAreUniverses)
{
    struct Case
    {
        const char* what;
        ArtNetPacket reply;
        std::vector<int32_t> universes;
        int otherPorts;
        int bindIndex;
    };
    const Case cases[] = {
        {"plain", NodeReply("10.0.0.5", "a", 0, 0, 2, {0x80, 0x80}, {1, 2}, 1), {1, 2}, 0, 1},
        // Net 0x81 is Net 1; Sub-Net 0xF2 is 2; SwOut 0x35 is 5: Port-Address 1 << 8 | 2 << 4 | 5.
        {"high bits", NodeReply("10.0.0.5", "a", 0x81, 0xF2, 1, {0x80}, {0x35}, 1), {0x125}, 0, 1},
        // An input-only port (0x40) sends DMX onto the network; 0xC0 does both; 0x85 outputs
        // another protocol than DMX512.
        {"kinds", NodeReply("10.0.0.5", "a", 0, 0, 4, {0x40, 0xC0, 0x85, 0x00}, {1, 2, 3, 4}, 1), {2}, 3, 1},
        // NumPorts 6 in one reply: four ports are described.
        {"six", NodeReply("10.0.0.5", "a", 0, 0, 6, {0x80, 0x80, 0x80, 0x80}, {1, 2, 3, 4}, 1), {1, 2, 3, 4}, 0, 1},
        // An Art-Net 3 node leaves BindIndex 0: the root.
        {"art-net 3", NodeReply("10.0.0.5", "a", 0, 0, 1, {0x80}, {9}, 0), {9}, 0, 1},
        {"page 2", NodeReply("10.0.0.5", "a", 0, 1, 4, {0x80, 0x80, 0x80, 0x80}, {0, 1, 2, 3}, 2), {16, 17, 18, 19}, 0, 2},
        // PortTypes tells the ports: a node may leave NumPorts at 0 or count fewer than it types.
        {"NumPorts 0", NodeReply("10.0.0.5", "a", 0, 0, 0, {0x80, 0x80}, {1, 2}, 1), {1, 2}, 0, 1},
        {"NumPorts short", NodeReply("10.0.0.5", "a", 0, 0, 1, {0x40, 0x80, 0x00, 0x80}, {1, 2, 3, 4}, 1), {2, 4}, 1, 1},
        {"no ports", NodeReply("10.0.0.5", "a", 0, 0, 0, {}, {}, 1), {}, 0, 1},
    };
    for (const Case& c : cases)
    {
        PollReplyNode node;
        ReadArtPollReply(c.reply.data(), kArtPollReplySize, node);
        EXPECT_EQ(node.universes, c.universes) << c.what;
        EXPECT_EQ(node.otherPorts, c.otherPorts) << c.what;
        EXPECT_EQ(node.bindIndex, c.bindIndex) << c.what;
        EXPECT_EQ(node.ip, "10.0.0.5") << c.what;
    }
}

// A scan's replies become nodes: every BindIndex page of one address adds its ports to one node,
// in BindIndex order whatever order they came in; the same page answered to each of a scan's
// three polls counts once; another address is another node.
TEST(DmxWire, TheRepliesOfOneAddressMakeOneNodeWithEveryPagesPorts)
{
    const auto read = [](const ArtNetPacket& p) {
        PollReplyNode n;
        ReadArtPollReply(p.data(), kArtPollReplySize, n);
        return n;
    };
    const PollReplyNode root = read(NodeReply("10.0.0.7", "Eight", 0, 0, 4, {0x80, 0x80, 0x80, 0x80}, {0, 1, 2, 3}, 1));
    const PollReplyNode second = read(NodeReply("10.0.0.7", "Eight", 0, 0, 4, {0x80, 0x80, 0x80, 0x80}, {4, 5, 6, 7}, 2));
    const PollReplyNode other = read(NodeReply("10.0.0.8", "Other", 0, 0, 1, {0x80}, {9}, 1));
    const std::vector<PollReplyNode> nodes = MergeNodeReplies({second, other, root, root, second, other});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].ip, "10.0.0.7");
    EXPECT_EQ(nodes[0].name, "Eight");
    EXPECT_EQ(nodes[0].universes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(nodes[1].ip, "10.0.0.8");
    EXPECT_EQ(nodes[1].universes, (std::vector<int32_t>{9}));
}

// The clear list holds only universes of the buffer, whatever span a writer reports.
TEST(DmxEngine, RecordedUniversesStayWithin0To65535)
{
    struct Case
    {
        long universe, start, count;
        std::vector<int32_t> recorded;
    };
    const Case cases[] = {
        {3, 0, 512, {3}},
        {3, 450, 100, {3, 4}},
        {-1, 0, 3, {}},
        {65535, 400, 200, {65535}},
        {65536, 0, 3, {}},
        {-1, 500, 100, {0}},
    };
    for (const Case& c : cases)
    {
        EngineRig rig;
        std::lock_guard<std::mutex> lock(rig.sendLock);
        rig.engine->RecordUsedUniverses(c.universe, c.start, c.count);
        EXPECT_EQ(rig.engine->UniversesToClear(), c.recorded) << c.universe << "/" << c.start << "/" << c.count;
    }
}

// A fill source reports what it wrote; the next frame zeroes exactly that, and queued writes are
// clamped into the buffer and scaled by the master fade.
TEST(DmxEngine, TheFillRecordsWhatItsSourcesWroteAndTheNextFrameClearsIt)
{
    EngineRig rig;
    bool writeThisFrame = true;
    rig.engine->AddFillSource([&writeThisFrame](DmxUniverses& u, std::vector<DmxWrittenSpan>& written) {
        if (!writeThisFrame) return;
        u.Out(5)[0] = 200;
        written.push_back({5, 0, 1});
        written.push_back({-1, 0, 512});  // a writer's bad report is bounded, never cleared
    });
    rig.engine->masterFade = [] { return 0.5f; };
    rig.queue.push_back({70000, 600, 255});
    {
        std::lock_guard<std::mutex> lock(rig.sendLock);
        rig.engine->FillOutputUniverses();
    }
    EXPECT_EQ(rig.universes.Out(5)[0], 200);
    EXPECT_EQ(rig.universes.Out(65535)[511], 127);
    EXPECT_EQ(rig.engine->UniversesToClear(), (std::vector<int32_t>{5, 65535}));
    EXPECT_TRUE(rig.queue.empty());

    rig.engine->SendDMX = true;
    rig.engine->Restart();  // starts the sending
    ASSERT_TRUE(rig.engine->IsSending());
    writeThisFrame = false;
    rig.universes.Out(9)[0] = 77;  // written by nothing the fill knows: kept
    rig.engine->Restart();
    EXPECT_EQ(rig.universes.Out(5)[0], 0);
    EXPECT_EQ(rig.universes.Out(65535)[511], 0);
    EXPECT_EQ(rig.universes.Out(9)[0], 77);
}

// ArtDmx goes to the node's address for each port with a universe in 0..65535 (70,000 is not
// sent), and ArtTimeCode carries the source's fields and the Type it gives (here EBU).
TEST(DmxEngine, ArtDmxReachesTheNodeAndArtTimeCodeCarriesTheSourcesType)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {70000, 2});
    rig.universes.Out(2)[0] = 42;
    rig.universes.Out(2)[511] = 7;
    rig.engine->timecodeSource = [](uint8_t hmsf[4], uint8_t& type) {
        hmsf[0] = 1, hmsf[1] = 2, hmsf[2] = 3, hmsf[3] = 4;
        type = kArtTimeCodeEbu;
        return true;
    };
    rig.engine->SendArtNetTC = true;
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    bool sawDmx = false, sawTimecode = false;
    for (int i = 0; i < 40 && !(sawDmx && sawTimecode); ++i)
    {
        const std::vector<uint8_t> d = desk.Receive();
        ASSERT_FALSE(d.empty());
        const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
        if (r.kind == ReceivedKind::ArtDmx)
        {
            EXPECT_EQ(d.size(), 576u);
            EXPECT_EQ(r.universe, 2) << "only the port in range is sent";
            EXPECT_EQ(d[13], 1) << "the port's index within the node";
            EXPECT_EQ(d[18], 42);
            EXPECT_EQ(d[529], 7);
            sawDmx = true;
        }
        if (r.kind == ReceivedKind::ArtTimeCode)
        {
            EXPECT_EQ(d.size(), 19u);
            EXPECT_EQ((std::vector<int>{d[14], d[15], d[16], d[17]}), (std::vector<int>{4, 3, 2, 1}));
            EXPECT_EQ(d[18], 1);
            sawTimecode = true;
        }
    }
    EXPECT_TRUE(sawDmx);
    EXPECT_TRUE(sawTimecode);
}

// A frame's DMX step fills the outgoing universes under the send lock. A pass holds that lock
// only while it takes its levels and nodes, not while its datagrams go out: with the pass held
// between its ArtDmx and its ArtTimeCode (the timecode hook waits), the frame's step still
// returns, and its fill reaches the next pass. Each pass sends what it took, in order.
TEST(DmxEngine, AFramesStepDoesNotWaitForAPassSendingItsDatagrams)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {1, 2});
    rig.universes.Out(1)[0] = 11;
    rig.universes.Out(2)[0] = 22;
    std::mutex hold;
    std::condition_variable changed;
    bool inPass = false, released = false;
    rig.engine->timecodeSource = [&](uint8_t hmsf[4], uint8_t& type) {
        std::unique_lock<std::mutex> lock(hold);
        inPass = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        hmsf[0] = 5, hmsf[1] = 6, hmsf[2] = 7, hmsf[3] = 8;
        type = kArtTimeCodeSmpte;
        return true;
    };
    rig.engine->SendArtNetTC = true;
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    {
        std::unique_lock<std::mutex> lock(hold);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inPass; }));
    }
    {
        std::lock_guard<std::mutex> lock(rig.queueLock);
        rig.queue.push_back({1, 0, 99});
    }
    std::atomic<bool> frameDone{false};
    std::thread frame([&] {
        rig.engine->Restart();
        frameDone = true;
    });
    const bool frameWentThrough = WaitFor([&] { return frameDone.load(); });
    {
        std::lock_guard<std::mutex> lock(hold);
        released = true;
    }
    changed.notify_all();
    frame.join();
    EXPECT_TRUE(frameWentThrough) << "the frame's step waited for the send pass";

    // The held pass: its two ArtDmx with the levels it took, then its ArtTimeCode; the next
    // pass carries the frame's fill.
    struct Seen
    {
        ReceivedKind kind;
        int universe, physical, level;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 6; ++i)
    {
        const std::vector<uint8_t> d = desk.Receive();
        ASSERT_FALSE(d.empty()) << i;
        const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
        seen.push_back({r.kind, r.universe, d[13], r.kind == ReceivedKind::ArtDmx ? d[18] : d[14]});
    }
    const Seen expected[] = {{ReceivedKind::ArtDmx, 1, 0, 11},     {ReceivedKind::ArtDmx, 2, 1, 22},
                             {ReceivedKind::ArtTimeCode, 0, 0, 8}, {ReceivedKind::ArtDmx, 1, 0, 99},
                             {ReceivedKind::ArtDmx, 2, 1, 22},     {ReceivedKind::ArtTimeCode, 0, 0, 8}};
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        if (expected[i].kind != ReceivedKind::ArtDmx) continue;
        EXPECT_EQ(seen[i].universe, expected[i].universe) << i;
        EXPECT_EQ(seen[i].physical, expected[i].physical) << i;
        EXPECT_EQ(seen[i].level, expected[i].level) << i;
    }
}

// A stop asked while a pass is under way ends the pass there: a port list read from a project
// can be long enough for one pass to take seconds, and a new project and the shut-down wait for
// the send thread. Held just before its datagrams go out, the pass sends none of them once
// sending is asked to stop.
TEST(DmxEngine, AStopAskedDuringAPassSendsNoMoreOfIt)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {1, 2, 3, 4});
    const std::thread::id testThread = std::this_thread::get_id();
    std::mutex hold;
    std::condition_variable changed;
    bool inPass = false, released = false;
    // Asked by the send thread at the start of each pass (and by the frame's step, not held).
    rig.engine->isBackupMachine = [&] {
        if (std::this_thread::get_id() == testThread) return false;
        std::unique_lock<std::mutex> lock(hold);
        inPass = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return false;
    };
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    {
        std::unique_lock<std::mutex> lock(hold);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inPass; }));
    }
    std::thread stopper([&] { rig.engine->StopSending(); });
    const bool asked = WaitFor([&] { return !rig.engine->IsSending(); });
    {
        std::lock_guard<std::mutex> lock(hold);
        released = true;
    }
    changed.notify_all();
    stopper.join();
    ASSERT_TRUE(asked);
    // The send thread is joined: whatever it sent is in the receiver's queue.
    int artDmx = 0;
    for (std::vector<uint8_t> d = desk.Receive(0); !d.empty(); d = desk.Receive(0))
        if (ReadArtNet(d.data(), d.size()).kind == ReceivedKind::ArtDmx) ++artDmx;
    EXPECT_EQ(artDmx, 0);
}

// ArtDmx's sequence byte runs 1 to 255; 0 tells a node to stop putting packets back in order.
// The counter ArtDmx, ArtTimeCode and sACN share goes round past 255 to 1, never to 0.
TEST(DmxEngine, TheSequenceByteGoesRoundWithoutZero)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {1});
    rig.engine->SendDMX = true;
    rig.engine->SendArtNetTC = true;
    int dmx = 0, timecode = 0, last = -1, wraps = 0;
    for (int pass = 0; pass < 300; ++pass)
    {
        ASSERT_TRUE(rig.engine->SendOnePass());
        for (int i = 0; i < 2; ++i)
        {
            const std::vector<uint8_t> d = desk.Receive();
            ASSERT_FALSE(d.empty()) << pass;
            const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
            ASSERT_TRUE(r.kind == ReceivedKind::ArtDmx || r.kind == ReceivedKind::ArtTimeCode) << pass;
            if (r.kind == ReceivedKind::ArtTimeCode)
            {
                ++timecode;  // it carries no sequence, but advances the counter
                continue;
            }
            ++dmx;
            EXPECT_NE(d[12], 0) << "pass " << pass;
            if (last >= 0 && d[12] < last) ++wraps;
            last = d[12];
        }
    }
    EXPECT_EQ(dmx, 300);
    EXPECT_EQ(timecode, 300);
    EXPECT_GE(wraps, 2);
}

// A Framerate below 1 (a hand-edited project) paces one pass a second instead of dividing by 0.
TEST(DmxEngine, AFramerateBelowOneStillSends)
{
    for (int framerate : {0, -5})
    {
        EngineRig rig;
        UdpPeer desk(rig.artNetPort);
        rig.settings.framerate = framerate;
        rig.AddNode(0, {1});
        rig.engine->SendDMX = true;
        rig.engine->Restart();
        ASSERT_TRUE(rig.engine->IsSending());
        const std::vector<uint8_t> d = desk.Receive();
        EXPECT_EQ(ReadArtNet(d.data(), d.size()).kind, ReceivedKind::ArtDmx) << framerate;
        ASSERT_TRUE(WaitFor([&] { return rig.engine->SequenceCounter() >= 2; })) << framerate;
    }
}

// Art-Net from the network: a datagram without the ID is ignored and not counted, one longer
// than the largest Art-Net datagram is logged and dropped, and a short one is taken with zeros
// where it ends (an ArtDmx still replaces all 512 channels of its universe).
// This machine's own ArtDmx comes back to its Art-Net input when it goes to an address of its
// own (a broadcast, a node on this machine): it is no desk's DMX, so it changes no incoming
// universe and does not count as Art-Net received, while a desk's ArtDmx on this machine,
// from another socket, still does.
TEST(DmxEngine, OwnArtDmxComingBackIsNoInput)
{
    EngineRig rig;
    rig.AddNode(0, {5});  // 127.0.0.1 on the engine's own Art-Net port
    rig.universes.Out(5)[0] = 99;
    rig.engine->ReadDMX = true;
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    // A second of passes has gone out, each with its ArtDmx to this machine.
    ASSERT_TRUE(WaitFor([&] { return rig.engine->StreamFrameRate() > 0; }));
    // A desk's packet after them: once it is in, every earlier datagram has been read.
    UdpPeer desk;
    desk.Send(ArtDmx(6, 33), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(6) == 1; }));
    EXPECT_EQ(rig.universes.In(6, 0), 33);
    EXPECT_EQ(rig.universes.Counter(5), 0);
    EXPECT_EQ(rig.universes.In(5, 0), 0);
}

// E1.31 has a receiver drop a source's packet for a universe whose sequence number is not past
// the last one it took (by less than 20 back, in 8-bit steps): a repeat or a packet overtaken
// on the way changes nothing. A step of more goes on (the source started again), and each
// source, by its component identifier, and each universe counts on its own.
TEST(DmxEngine, SacnOutOfSequencePacketsSetNoLevels)
{
    EngineRig rig;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    const auto packet = [](const char* source, int universe, uint8_t sequence, uint8_t level) {
        SacnPacket p = SacnTemplate(source);
        uint8_t levels[512] = {level};
        PatchSacn(p, sequence, universe, levels);
        return std::vector<uint8_t>(p.begin(), p.end());
    };
    UdpPeer desk;
    struct Sent
    {
        const char* source;
        int universe;
        uint8_t sequence;
        uint8_t level;
    };
    const Sent sent[] = {
        {"desk.sACN", 9, 5, 10},    // taken
        {"desk.sACN", 9, 5, 20},    // a repeat
        {"desk.sACN", 9, 3, 30},    // overtaken
        {"desk.sACN", 10, 1, 11},   // another universe counts on its own: taken
        {"desk.sACN", 9, 6, 40},    // taken
        {"desk.sACN", 9, 236, 50},  // 26 back: a new start, taken
        {"other.sACN", 9, 0, 60},   // another source: taken
        {"desk.sACN", 9, 230, 70},  // 6 back from 236: dropped
    };
    for (const Sent& s : sent) desk.Send(packet(s.source, s.universe, s.sequence, s.level), rig.sacnPort);
    desk.Send(SacnLevels(11, 1), rig.sacnPort);  // after them all on the one socket
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(11) == 1; }));
    EXPECT_EQ(rig.universes.Counter(9), 4);
    EXPECT_EQ(rig.universes.In(9, 0), 60);
    EXPECT_EQ(rig.universes.Counter(10), 1);
}

// E1.31 has a receiver choose between the sources of one universe by their priority: while a
// source of a higher priority sends, a lower one's levels are not taken (a backup desk at 50
// beside the show's desk at 100 must not flicker the rig between them). A source of the same
// priority is taken as before, and a source that ends its stream gives way at once.
TEST(DmxEngine, AnSacnSourceOfLowerPrioritySetsNoLevelsWhileAHigherOneSends)
{
    EngineRig rig;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    struct Sent
    {
        const char* source;
        uint8_t priority;
        uint8_t sequence;
        uint8_t level;
        bool terminated;
    };
    const auto packet = [](const Sent& s) {
        SacnPacket p = SacnTemplate(s.source);
        p[108] = s.priority;
        uint8_t levels[512] = {s.level};
        PatchSacn(p, s.sequence, 12, levels);
        if (s.terminated) p[112] = 0x40;
        return std::vector<uint8_t>(p.begin(), p.end());
    };
    UdpPeer desk;
    uint8_t marker = 0;
    // Sends the packets, then one on universe 11 behind them on the one socket, and waits for it.
    const auto send = [&](std::initializer_list<Sent> sent) {
        for (const Sent& s : sent) desk.Send(packet(s), rig.sacnPort);
        const uint8_t counter = ++marker;
        SacnPacket m = SacnTemplate("marker.sACN");
        const uint8_t levels[512] = {counter};
        PatchSacn(m, counter, 11, levels);
        desk.Send(std::vector<uint8_t>(m.begin(), m.end()), rig.sacnPort);
        return WaitFor([&] { return rig.universes.Counter(11) == counter; });
    };
    ASSERT_TRUE(send({
        {"backup.sACN", 50, 1, 10, false},  // the only source: taken
        {"main.sACN", 100, 1, 20, false},   // higher: takes over at once
        {"backup.sACN", 50, 2, 30, false},  // lower while the main desk sends: not taken
        {"twin.sACN", 100, 1, 40, false},   // the same priority: taken
        {"backup.sACN", 50, 3, 50, false},  // still lower: not taken
    }));
    EXPECT_EQ(rig.universes.Counter(12), 3);
    EXPECT_EQ(rig.universes.In(12, 0), 40);
    ASSERT_TRUE(send({
        {"main.sACN", 100, 2, 0, true},     // the main desk ends its stream
        {"backup.sACN", 50, 4, 60, false},  // the twin still sends at 100: not taken
        {"twin.sACN", 100, 2, 0, true},     // the twin ends too
        {"backup.sACN", 50, 5, 70, false},  // now the highest: taken
    }));
    EXPECT_EQ(rig.universes.Counter(12), 4);
    EXPECT_EQ(rig.universes.In(12, 0), 70);
}

// A source of a higher priority that falls silent for longer than E1.31's network data loss
// time (2.5 s) no longer holds the universe; each universe judges its own sources.
TEST(DmxEngine, ASilentSacnSourceOfHigherPriorityGivesWayAfterTheDataLossTime)
{
    SacnSourcePriorities priorities;
    const uint8_t main[16] = {1}, backup[16] = {2};
    constexpr int64_t kMs = 1'000'000;
    struct Step
    {
        const uint8_t* cid;
        int universe;
        uint8_t priority;
        int64_t atMs;
        bool taken;
    };
    const Step steps[] = {
        {main, 3, 120, 0, true},
        {backup, 3, 100, 100, false},
        {backup, 4, 100, 100, true},   // another universe: the main desk does not send there
        {backup, 3, 100, 2500, false}, // 2.5 s after the main desk's last packet: still held
        {backup, 3, 100, 2501, true},  // past it: the backup is the highest that sends
        {main, 3, 120, 2700, true},    // back: takes over at once
        {backup, 3, 100, 2800, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(priorities.Take(s.cid, s.universe, s.priority, s.atMs * kMs), s.taken) << s.atMs << " ms";
}

// The same for sACN: this machine's own multicast comes back to its sACN input on a universe
// it listens to; by its own component identifier it is known as no source's input, while
// another source's packet is taken.
TEST(DmxEngine, OwnSacnComingBackIsNoInput)
{
    EngineRig rig;
    rig.engine->sacnInPorts = {7};
    rig.AddNode(1, {7});
    rig.universes.Out(7)[0] = 99;
    rig.engine->ReadSAcn = true;
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    ASSERT_TRUE(WaitFor([&] { return rig.engine->StreamFrameRate() > 0; }));
    UdpPeer desk;
    desk.Send(SacnLevels(8, 33), rig.sacnPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(8) == 1; }));
    EXPECT_EQ(rig.universes.In(8, 0), 33);
    EXPECT_EQ(rig.universes.Counter(7), 0);
    EXPECT_EQ(rig.universes.In(7, 0), 0);
}

TEST(DmxEngine, ShortArtNetIsTakenAndWrongOrLongIsNot)
{
    CapturedLog log;
    EngineRig rig;
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    UdpPeer peer;
    std::vector<uint8_t> wrongId = ArtDmx(3, 99);
    wrongId[0] = 'X';
    std::vector<uint8_t> longOne = ArtDmx(3, 99);
    longOne.resize(900, 1);
    peer.Send(wrongId, rig.artNetPort);
    peer.Send(longOne, rig.artNetPort);
    peer.Send(ArtDmx(4, 50, 20), rig.artNetPort);  // two levels only
    peer.Send(ArtDmx(5, 50, 16), rig.artNetPort);  // ends before its Port-Address's second byte
    std::vector<uint8_t> twoChannels = ArtDmx(6, 70);  // Length 2 in a whole datagram
    twoChannels[16] = 0;
    twoChannels[17] = 2;
    peer.Send(twoChannels, rig.artNetPort);
    peer.Send(ArtDmx(3, 11), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(3) == 1; }));
    EXPECT_EQ(rig.universes.In(3, 0), 11);
    EXPECT_EQ(rig.universes.In(3, 511), 11);
    EXPECT_EQ(rig.universes.Counter(4), 1);
    EXPECT_EQ(rig.universes.In(4, 1), 50);
    EXPECT_EQ(rig.universes.In(4, 2), 0);
    EXPECT_EQ(rig.universes.Counter(5), 1);
    EXPECT_EQ(rig.universes.In(5, 0), 0);
    EXPECT_EQ(rig.universes.Counter(6), 1);
    EXPECT_EQ(rig.universes.In(6, 1), 70);
    EXPECT_EQ(rig.universes.In(6, 2), 0);
    EXPECT_EQ(rig.universes.In(6, 511), 0);
    EXPECT_TRUE(log.Has("Art-Net", "too long"));
}

// sACN from the network: per-address priority, sync, universe discovery, preview and
// stream-terminated packets are counted but leave every universe as it was; a long or
// unidentified datagram is not taken at all.
TEST(DmxEngine, OnlyLiveStartCodeZeroSacnCarriesLevels)
{
    CapturedLog log;
    EngineRig rig;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    UdpPeer peer;
    peer.Send(SacnLevels(1, 10), rig.sacnPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(1) == 1; }));

    std::vector<uint8_t> priority = SacnLevels(1, 255);
    priority[125] = 0xDD;
    std::vector<uint8_t> preview = SacnLevels(1, 77);
    preview[112] = 0x80;
    std::vector<uint8_t> terminated = SacnLevels(1, 0);
    terminated[112] = 0x40;
    terminated.resize(126);
    std::vector<uint8_t> longOne = SacnLevels(3, 255);
    longOne.resize(700, 255);
    std::vector<uint8_t> unknown = SacnLevels(3, 255);
    unknown[4] = 'X';
    for (const auto& datagram : {priority, SacnSync(1), SacnDiscovery({1, 2}), preview, terminated, longOne, unknown})
        peer.Send(datagram, rig.sacnPort);
    peer.Send(SacnLevels(4, 33), rig.sacnPort);  // comes after them all on the one socket
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(4) == 1; }));
    EXPECT_EQ(rig.universes.Counter(1), 1);
    EXPECT_EQ(rig.universes.In(1, 0), 10);
    EXPECT_EQ(rig.universes.In(1, 1), 0);
    EXPECT_EQ(rig.universes.Counter(2), 0);
    EXPECT_EQ(rig.universes.Counter(3), 0);
    EXPECT_EQ(rig.universes.In(4, 0), 33);
    EXPECT_TRUE(log.Has("sACN", "too long"));
}

// Packets that carry no levels still count as sACN received: a sender that only sends sync
// or discovery is seen.
TEST(DmxEngine, SacnWithoutLevelsIsCounted)
{
    EngineRig rig;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    UdpPeer peer;
    std::vector<uint8_t> priority = SacnLevels(1, 255);
    priority[125] = 0xDD;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& datagram : {priority, SacnSync(1), SacnDiscovery({1})}) peer.Send(datagram, rig.sacnPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return rig.engine->SacnReceiving() && rig.engine->SacnPacketsPerSecond() > 0;
    }));
    EXPECT_EQ(rig.universes.Counter(1), 0);
}

// A real sACN source, OLA's E1.31 output on another computer of the test's own network, sets
// universe 5; per-address priority, sync, discovery and preview packets sent to the engine, and
// OLA's own stream-terminated packets when its port is unpatched, leave those levels as they
// were, while a later live universe still arrives.
TEST(DmxEngine, ARealSacnSourcesLevelsOutlastItsPriorityAndTermination)
{
    for (const char* tool : {"/usr/bin/olad", "/usr/bin/ola_patch", "/usr/bin/ola_set_dmx", "/usr/bin/setpriv"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "needs " << tool;
    const int result = vxtest::RunInOwnRootNetwork([] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("vx_ola_sacn_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "ola");
        // Removed however the child ends, after OLA (declared below, so ended first).
        struct Removal
        {
            fs::path dir;
            // OLA's own children may still write there while it goes: a removal that meets
            // a new file leaves the rest rather than ending the child with a throw.
            ~Removal()
            {
                std::error_code ignored;
                fs::remove_all(dir, ignored);
            }
        } removal{dir};
        vxtest::WriteText((dir / "ola" / "ola-e131.conf").c_str(), "enabled = true\nip = 10.77.0.2\noutput_ports = 2\ninput_ports = 0\n");
        vxtest::WriteText((dir / "ola" / "ola-artnet.conf").c_str(), "enabled = false\n");
        const std::string d = dir.string();
        std::system(("chown -R nobody:nogroup " + d + " && chmod -R 777 " + d).c_str());
        const auto wait = [&d](const char* file) {
            return "until [ -e " + d + "/" + file + " ]; do sleep 0.05; done; ";
        };
        // olad runs as nobody, as it insists; no DNS-SD, which would spin without a system bus.
        vxtest::PeerHost ola(
            "setpriv --reuid=nobody --regid=nogroup --clear-groups olad --config-dir " + d + "/ola -l 2 "
            "--no-register-with-dns-sd > " + d + "/olad.log 2>&1 & "
            "until ola_dev_info 2>/dev/null | grep -q E1.31; do sleep 0.1; done; "
            "e131=$(ola_dev_info | sed -n 's/^Device \\([0-9]*\\): E1.31.*/\\1/p' | head -1); "
            "ola_patch -d $e131 -p 0 -u 5; " + wait("listening") +
            "for i in 1 2 3; do ola_set_dmx -u 5 -d 10,20,30; sleep 0.1; done; touch " + d + "/sent; " + wait("go") +
            "ola_patch -r -d $e131 -p 0 -u 5; ola_patch -d $e131 -p 1 -u 6; "
            "for i in 1 2 3; do ola_set_dmx -u 6 -d 99; sleep 0.1; done; wait");
        CHILD_CHECK(ola.Linked());
        CHILD_CHECK(ola.WaitUntilUp());
        {
            EngineRig rig;
            rig.settings.receiverIp = vxtest::PeerHost::kOwnAddress;
            rig.engine->SetEndpoints(rig.artNetPort, kSacnPort, "127.0.0.1");
            rig.engine->sacnInPorts = {5, 6};
            rig.engine->ReadSAcn = true;
            rig.engine->Restart();
            CHILD_CHECK(rig.engine->IsReceivingSacn());
            vxtest::WriteText((dir / "listening").c_str(), "");
            CHILD_CHECK(WaitFor([&] { return fs::exists(dir / "sent") && rig.universes.In(5, 2) == 30; }, 60));
            CHILD_CHECK(rig.universes.In(5, 0) == 10 && rig.universes.In(5, 1) == 20);

            UdpPeer console;
            std::vector<uint8_t> priority = SacnLevels(5, 200);
            std::fill(priority.begin() + 126, priority.end(), 200);
            priority[125] = 0xDD;
            std::vector<uint8_t> preview = SacnLevels(5, 77);
            preview[112] = 0x80;
            for (const auto& datagram : {priority, SacnSync(5), SacnDiscovery({5}), preview})
                console.Send(datagram, kSacnPort);
            console.Send(SacnLevels(7, 1), kSacnPort);  // after them all on the one socket
            CHILD_CHECK(WaitFor([&] { return rig.universes.Counter(7) == 1; }));
            CHILD_CHECK(rig.universes.In(5, 0) == 10 && rig.universes.In(5, 1) == 20 && rig.universes.In(5, 2) == 30);
            CHILD_CHECK(rig.universes.In(5, 3) == 0);

            vxtest::WriteText((dir / "go").c_str(), "");
            CHILD_CHECK(WaitFor([&] { return rig.universes.In(6, 0) == 99; }, 30));
            CHILD_CHECK(rig.universes.In(5, 0) == 10 && rig.universes.In(5, 1) == 20 && rig.universes.In(5, 2) == 30);
        }
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

// An idle receive thread waits for datagrams with a time-out instead of spinning: its passes
// stay within one per time-out of the time it ran.
TEST(DmxEngine, IdleReceiveThreadsBlockWithATimeOut)
{
    EngineRig rig;
    const auto start = std::chrono::steady_clock::now();
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    UdpPeer peer;
    peer.Send(ArtDmx(8, 1), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(8) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    rig.engine->ReadDMX = false;
    rig.engine->Restart();  // joins the thread
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(rig.engine->ReceivePasses(), uint64_t(ms / dmxStreamController::kReceiveTimeoutMs + 3));
}

// An Art-Net Port-Address has 15 bits: ports on universes above 32767 send no ArtDmx (their Net
// would need an eighth bit), the others go out.
TEST(DmxEngine, ArtDmxGoesOnlyToFifteenBitPortAddresses)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {2, 32768, 40000, 32767, 65535});
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    std::set<int> sent;
    for (int i = 0; i < 60; ++i)
    {
        const std::vector<uint8_t> d = desk.Receive(50);
        if (d.empty()) continue;
        const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
        if (r.kind == ReceivedKind::ArtDmx) sent.insert(r.universe);
    }
    EXPECT_EQ(sent, (std::set<int>{2, 32767}));
}

// E1.31 reserves universe 0 and 64000 up, which no source may send: an sACN node's ports on
// them are skipped, the others go out.
TEST(DmxEngine, SacnSendsNoReservedUniverse)
{
    EngineRig rig;
    UdpPeer receiver(rig.sacnPort);
    for (const char* group : {"239.255.0.0", "239.255.0.5", "239.255.250.0", "239.255.255.255", "239.255.249.255"})
        if (!receiver.JoinGroup(group, "127.0.0.1")) GTEST_SKIP() << "no multicast on the loopback here";
    rig.AddNode(1, {0, 5, 64000, 65535, 63999});
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    std::set<int> sent;
    for (int i = 0; i < 60; ++i)
    {
        const std::vector<uint8_t> d = receiver.Receive(50);
        if (d.empty()) continue;
        const ReceivedDatagram r = ReadSacn(d.data(), d.size());
        if (r.kind == ReceivedKind::SacnLevels) sent.insert(r.universe);
    }
    if (sent.empty()) GTEST_SKIP() << "the loopback does not carry multicast here";
    EXPECT_EQ(sent, (std::set<int>{5, 63999}));
}

// E1.31 has a source that stops sending a universe say so with three stream-terminated packets,
// so that receivers let go of it at once (another desk takes over, a merge drops its levels)
// rather than after their loss time: a universe taken off a node, and every universe when
// "Send DMX" goes off, end their streams so.
TEST(DmxEngine, SacnStreamsThatStopAreTerminatedThreeTimes)
{
    EngineRig rig;
    UdpPeer receiver(rig.sacnPort);
    for (const char* group : {"239.255.0.21", "239.255.0.22"})
        if (!receiver.JoinGroup(group, "127.0.0.1")) GTEST_SKIP() << "no multicast on the loopback here";
    rig.AddNode(1, {21, 22});
    struct Seen
    {
        int levels = 0;
        int terminated = 0;
        int levelsAfterEnd = 0;
    };
    std::map<int, Seen> seen;
    const auto take = [&](const std::vector<uint8_t>& d) {
        const ReceivedDatagram r = ReadSacn(d.data(), d.size());
        Seen& s = seen[r.universe];
        if (r.terminated) ++s.terminated;
        if (r.kind != ReceivedKind::SacnLevels) return;
        ++s.levels;
        if (s.terminated > 0) ++s.levelsAfterEnd;
    };
    // Takes what arrives until `enough` holds (a bounded number of waits).
    const auto collect = [&](const std::function<bool()>& enough) {
        for (int i = 0; i < 400 && !enough(); ++i)
            if (const std::vector<uint8_t> d = receiver.Receive(50); !d.empty()) take(d);
        return enough();
    };
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());
    ASSERT_TRUE(collect([&] { return seen[21].levels > 0 && seen[22].levels > 0; }));

    {
        std::lock_guard<std::mutex> lock(rig.sendLock);
        rig.records[0].portUniverses = {21};
    }
    const int before = seen[21].levels;
    // Some passes after the change: universe 21 goes on, 22 has ended.
    ASSERT_TRUE(collect([&] { return seen[22].terminated > 0 && seen[21].levels > before + 5; }));
    EXPECT_EQ(seen[22].terminated, 3);
    EXPECT_EQ(seen[22].levelsAfterEnd, 0);
    EXPECT_EQ(seen[21].terminated, 0);

    rig.engine->SendDMX = false;
    rig.engine->Restart();
    ASSERT_FALSE(rig.engine->IsSending());
    // The send thread has been joined: what it sent waits in the receiver's queue.
    for (std::vector<uint8_t> d = receiver.Receive(0); !d.empty(); d = receiver.Receive(0)) take(d);
    EXPECT_EQ(seen[21].terminated, 3);
    EXPECT_EQ(seen[22].terminated, 3);
}

// sACN leaves through the selected interface to the universe's group.
TEST(DmxEngine, SacnIsMulticastThroughTheSelectedInterface)
{
    EngineRig rig;
    UdpPeer receiver(rig.sacnPort);
    if (!receiver.JoinGroup("239.255.1.2", "127.0.0.1")) GTEST_SKIP() << "no multicast on the loopback here";
    rig.AddNode(1, {258});
    rig.universes.Out(258)[3] = 201;
    rig.engine->SendDMX = true;
    rig.engine->Restart();
    const std::vector<uint8_t> d = receiver.Receive(3000);
    if (d.empty()) GTEST_SKIP() << "the loopback does not carry multicast here";
    const ReceivedDatagram r = ReadSacn(d.data(), d.size());
    ASSERT_EQ(int(r.kind), int(ReceivedKind::SacnLevels));
    EXPECT_EQ(r.universe, 258);
    EXPECT_EQ(r.levels[3], 201);
}

namespace
{
std::vector<uint8_t> ArtPoll()
{
    ArtNetPacket p = ArtNetTemplate();
    SetArtOpCode(p, ArtOp_Poll);
    return std::vector<uint8_t>(p.begin(), p.begin() + kArtPollSize);
}

// A sender whose datagrams come from another loopback address than the engine's own; with a
// port it also listens there.
struct PeerAt
{
    explicit PeerAt(const char* address, uint16_t port = 0)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        bound = ::bind(peer.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    UdpPeer peer;
    bool bound = false;
};

// Art-Net read by rig's engine, then desk's ArtPoll, the engine restarted frame by frame until
// it sends (to answer the poll).
void PollUntilSending(EngineRig& rig, PeerAt& desk)
{
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    desk.peer.Send(ArtPoll(), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        return rig.engine->IsSending();
    }));
}
}  // namespace

// An ArtPoll from another machine is answered with exactly one ArtPollReply of 239 bytes, sent
// to that controller's address on the Art-Net port, as Art-Net 4 asks, and nothing goes to the
// broadcast address; the sending that started only for the reply stops again. Two controllers
// polling get one reply each.
TEST(DmxEngine, AnArtPollFromAnotherAddressGetsOneReplyAtItsAddress)
{
    EngineRig rig;
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    PeerAt broadcast("127.0.0.1", deskPort);  // the engine's broadcast address in this rig
    PeerAt desk("127.0.0.2", deskPort), console("127.0.0.3", deskPort);
    ASSERT_TRUE(broadcast.bound && desk.bound && console.bound);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", deskPort);
    rig.engine->localDataAddress = [] { return std::string("127.0.0.1"); };
    rig.engine->artNetInPorts = {1, 2};
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());

    desk.peer.Send(ArtPoll(), rig.artNetPort);
    std::vector<uint8_t> reply;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        reply = desk.peer.Receive(5);
        return !reply.empty();
    }));
    EXPECT_EQ(reply.size(), 239u);
    EXPECT_EQ(ReadArtNet(reply.data(), reply.size()).kind, ReceivedKind::ArtPollReply);
    EXPECT_EQ(reply[173], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&reply[26]), "rig.ArtNet.In");
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        return !rig.engine->IsSending();
    }));
    EXPECT_FALSE(rig.engine->SendDMX.load());
    EXPECT_TRUE(desk.peer.Receive(300).empty()) << "one reply only";
    EXPECT_TRUE(broadcast.peer.Receive(50).empty()) << "a reply went to the broadcast address";

    // Two controllers polling before the reply goes: each gets its own.
    desk.peer.Send(ArtPoll(), rig.artNetPort);
    console.peer.Send(ArtPoll(), rig.artNetPort);
    std::vector<uint8_t> toDesk, toConsole;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        if (toDesk.empty()) toDesk = desk.peer.Receive(5);
        if (toConsole.empty()) toConsole = console.peer.Receive(5);
        return !toDesk.empty() && !toConsole.empty();
    }));
    EXPECT_EQ(toDesk.size(), 239u);
    EXPECT_EQ(toConsole.size(), 239u);
    EXPECT_TRUE(broadcast.peer.Receive(50).empty()) << "a reply went to the broadcast address";
}

// Another Art-Net controller on this computer (a desk's program beside this one) polls from a
// socket of its own at one of this machine's addresses, its data address or its DMX interface:
// Art-Net 4 has every device answer a poll, so it gets its reply there. Only what this
// machine's own send socket sends comes back unanswered.
TEST(DmxEngine, AnArtPollFromAnotherProgramOnThisMachineIsAnswered)
{
    const struct
    {
        const char* dataAddress;
        const char* what;
    } cases[] = {
        {"127.0.0.1", "from the data address"},
        {"10.255.255.1", "from the DMX interface"},  // the rig's DMX interface is 127.0.0.1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        const uint16_t deskPort = dmxtest::FreeUdpPort();
        PeerAt desk("127.0.0.1", deskPort);  // the other program's Art-Net socket
        ASSERT_TRUE(desk.bound);
        rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.2", deskPort);
        const std::string data = c.dataAddress;
        rig.engine->localDataAddress = [data] { return data; };
        rig.engine->ReadDMX = true;
        rig.engine->Restart();
        ASSERT_TRUE(rig.engine->IsReceivingArtNet());
        desk.peer.Send(ArtPoll(), rig.artNetPort);
        std::vector<uint8_t> reply;
        EXPECT_TRUE(WaitFor([&] {
            rig.engine->Restart();
            reply = desk.peer.Receive(5);
            return !reply.empty();
        })) << "the poll went unanswered";
        EXPECT_EQ(reply.size(), 239u);
        if (!reply.empty())
        {
            EXPECT_EQ(ReadArtNet(reply.data(), reply.size()).kind, ReceivedKind::ArtPollReply);
        }
    }
}

// A Backup stands by: it sends nothing, DMX or poll replies, though its send thread runs. An
// ArtPoll that reaches it starts sending only to answer, and as a Backup does not answer, that
// sending ends again with "Send DMX" off, instead of staying on (and feeding the nodes once the
// Backup takes over a show that sends no DMX).
TEST(DmxEngine, ABackupSendsNothingAndAPollLeavesItsSendingOff)
{
    EngineRig rig;
    std::atomic<bool> backup{true};
    rig.engine->isBackupMachine = [&backup] { return backup.load(); };
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    PeerAt desk("127.0.0.2", deskPort);
    ASSERT_TRUE(desk.bound);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", deskPort);
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    ASSERT_FALSE(rig.engine->IsSending());

    desk.peer.Send(ArtPoll(), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        return rig.engine->IsSending();
    })) << "the poll started no sending";
    EXPECT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        return !rig.engine->IsSending();
    }, 5)) << "sending for the reply stayed on";
    EXPECT_FALSE(rig.engine->SendDMX.load());
    EXPECT_TRUE(desk.peer.Receive(100).empty()) << "a Backup answered a poll";

    // The same machine no longer a Backup answers.
    backup = false;
    desk.peer.Send(ArtPoll(), rig.artNetPort);
    std::vector<uint8_t> reply;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        reply = desk.peer.Receive(5);
        return !reply.empty();
    }));
    EXPECT_EQ(ReadArtNet(reply.data(), reply.size()).kind, ReceivedKind::ArtPollReply);
}

// "Send DMX" off means no levels leave this machine: the sending that starts only to answer a
// desk's ArtPoll, or to run a node scan, sends the reply or the polls and nothing else. A desk
// polls every few seconds, and a node or sACN receiver that took in that machine's zeros would
// flash its fixtures each time.
TEST(DmxEngine, WithSendDmxOffAPollReplyOrAScanSendsNoLevels)
{
    EngineRig rig;
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    PeerAt node("127.0.0.1", deskPort);  // a node listening where broadcast ArtDmx goes
    PeerAt desk("127.0.0.2", deskPort);
    ASSERT_TRUE(node.bound && desk.bound);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", deskPort);
    rig.settings.artnetConnType = 2;
    rig.AddNode(0, {1});
    rig.AddNode(1, {258});
    UdpPeer sacnNode(rig.sacnPort);
    const bool multicast = sacnNode.JoinGroup("239.255.1.2", "127.0.0.1");

    // The poll: a frame starts sending for the reply, and the next frame is slow to come.
    ASSERT_NO_FATAL_FAILURE(PollUntilSending(rig, desk));
    EXPECT_FALSE(rig.engine->SendDMX.load()) << "the reply turned Send DMX on";
    EXPECT_EQ(desk.peer.Receive(2000).size(), 239u) << "the poll is answered";
    EXPECT_TRUE(node.peer.Receive(300).empty()) << "ArtDmx went out with Send DMX off";
    if (multicast)
    {
        EXPECT_TRUE(sacnNode.Receive(50).empty()) << "sACN went out with Send DMX off";
    }
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        return !rig.engine->IsSending();
    }));
    EXPECT_FALSE(rig.engine->SendDMX.load());

    // A scan sends its polls and nothing else.
    ASSERT_TRUE(rig.engine->StartScan());
    std::vector<uint8_t> poll;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        poll = node.peer.Receive(5);
        return !poll.empty();
    }));
    EXPECT_EQ(ReadArtNet(poll.data(), poll.size()).kind, ReceivedKind::ArtPoll);
    if (multicast)
    {
        EXPECT_TRUE(sacnNode.Receive(300).empty()) << "sACN went out during a scan with Send DMX off";
    }
    rig.engine->AbandonScan();

    // With Send DMX on the node gets its levels, and sACN goes on during a scan.
    rig.universes.Out(1)[0] = 9;
    rig.engine->SendDMX = true;
    ASSERT_TRUE(rig.engine->StartScan());
    if (multicast)
    {
        EXPECT_FALSE(sacnNode.Receive(2000).empty()) << "a scan stopped sACN with Send DMX on";
    }
    rig.engine->AbandonScan();
    std::vector<uint8_t> levels;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        levels = node.peer.Receive(5);
        return !levels.empty() && ReadArtNet(levels.data(), levels.size()).kind == ReceivedKind::ArtDmx;
    }));
    EXPECT_EQ(levels[18], 9);
}

// A tick of "Send DMX" while sending runs only for a poll reply is kept: the end of that
// sending leaves the switch as the operator (or a project just read) set it.
TEST(DmxEngine, SendDmxSetWhileAPollIsAnsweredStaysOn)
{
    EngineRig rig;
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    PeerAt desk("127.0.0.2", deskPort);
    ASSERT_TRUE(desk.bound);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", deskPort);
    ASSERT_NO_FATAL_FAILURE(PollUntilSending(rig, desk));
    rig.engine->SendDMX = true;  // the project read in this frame asks for sending
    EXPECT_EQ(desk.peer.Receive(2000).size(), 239u);
    for (int frame = 0; frame < 5; ++frame) rig.engine->Restart();
    EXPECT_TRUE(rig.engine->SendDMX.load()) << "the end of the reply turned Send DMX off";
    EXPECT_TRUE(rig.engine->IsSending());
}

// Art-Net 4 has every device answer a poll by unicast to the controller, so a software node on
// this computer answers this machine's scan from a socket of its own at one of this machine's
// addresses (its DMX interface, its data address): it is a node found. Only this machine's own
// reply (to a desk on this computer, sent to the Art-Net port) comes back from its own send
// socket, and that is no node's.
TEST(DmxEngine, APollReplyFromAnotherProgramOnThisMachineIsANodeFound)
{
    const struct
    {
        const char* dataAddress;
        const char* nodeAddress;
        const char* what;
    } cases[] = {
        {"10.255.255.1", "127.0.0.1", "at the DMX interface"},  // the rig's DMX interface is 127.0.0.1
        {"127.0.0.1", "127.0.0.1", "at the data address"},
        {"10.255.255.1", "127.0.0.2", "at another machine's address"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        const std::string data = c.dataAddress;
        rig.engine->localDataAddress = [data] { return data; };
        // A desk on this computer polls; the reply goes back to the Art-Net port, where this
        // machine's own receive socket takes it.
        PeerAt desk("127.0.0.3");
        ASSERT_TRUE(desk.bound);
        ASSERT_NO_FATAL_FAILURE(PollUntilSending(rig, desk));
        ASSERT_TRUE(WaitFor([&] {
            rig.engine->Restart();
            return !rig.engine->IsSending();
        })) << "the reply never went";
        ArtNetPacket reply{};
        BuildArtPollReply(reply, "10.1.2.3", "node", {1}, 1, false);
        const std::vector<uint8_t> bytes(reply.begin(), reply.begin() + kArtPollReplySize);
        PeerAt node(c.nodeAddress);  // another program's socket, on a port of its own
        ASSERT_TRUE(node.bound);
        node.peer.Send(bytes, rig.artNetPort);
        // Outside a scan a reply is only counted, and this machine's own came first.
        EXPECT_TRUE(WaitFor([&] { return rig.engine->UnaskedPollReplies() >= 1; })) << "the node's reply was dropped";
        EXPECT_EQ(rig.engine->UnaskedPollReplies(), 1u) << "this machine's own reply was counted";

        ASSERT_TRUE(rig.engine->StartScan());
        node.peer.Send(bytes, rig.artNetPort);
        std::vector<PollReplyNode> found;
        EXPECT_TRUE(WaitFor([&] {
            for (PollReplyNode& n : rig.engine->TakeDiscoveredNodes()) found.push_back(n);
            return !found.empty();
        })) << "the node was not found";
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty())
        {
            EXPECT_EQ(found[0].ip, "10.1.2.3");
        }
    }
}

// A venue's console polls every few seconds and every node answers it by broadcast: those
// replies answer someone else's poll, not a scan of this machine's, and are only counted.
// Replies that arrive while this machine's scan runs are kept.
TEST(DmxEngine, PollRepliesOutsideAScanOfThisMachinesAreDropped)
{
    EngineRig rig;
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    ArtNetPacket reply{};
    BuildArtPollReply(reply, "10.1.2.3", "node", {1}, 1, false);
    const std::vector<uint8_t> bytes(reply.begin(), reply.begin() + kArtPollReplySize);
    PeerAt node("127.0.0.2");
    ASSERT_TRUE(node.bound);
    for (int i = 0; i < 3; ++i) node.peer.Send(bytes, rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.engine->UnaskedPollReplies() == 3; })) << rig.engine->UnaskedPollReplies();
    EXPECT_FALSE(rig.engine->HasDiscoveredNodes());

    ASSERT_TRUE(rig.engine->StartScan());
    node.peer.Send(bytes, rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.engine->HasDiscoveredNodes(); }));
    EXPECT_EQ(rig.engine->UnaskedPollReplies(), 3u);
}

// A receive port that another program holds: the start fails once, is logged with the
// address-in-use text, and the setting turns itself off.
TEST(DmxEngine, AReceivePortInUseTurnsReadingOffWithOneMessage)
{
    CapturedLog log;
    EngineRig rig;
    UdpPeer holder(rig.artNetPort);
    ASSERT_TRUE(holder.bound);
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    EXPECT_FALSE(rig.engine->IsReceivingArtNet());
    EXPECT_FALSE(rig.engine->ReadDMX.load());
    EXPECT_TRUE(log.Has("DMX", "Only one usage of each socket address"));
    rig.engine->Restart();  // not retried
    EXPECT_EQ(log.Text().find("Only one usage"), log.Text().rfind("Only one usage"));
}

// The views sample their selected channel once a frame into a ring of 128; with no channel
// selected (or a universe outside the buffer) they sample 0 instead of reading before the
// universe.
TEST(DmxEngine, TheViewHistoriesSampleTheSelectedChannelOrZero)
{
    EngineRig rig;
    const uint8_t levels[3] = {10, 20, 30};
    rig.universes.WriteIn(1, levels, 3);
    rig.universes.Out(1)[2] = 99;
    struct Case
    {
        int universe, channel;
        float in, out;
    };
    const Case cases[] = {{1, 1, 20, 0}, {1, 2, 30, 99}, {1, -1, 0, 0}, {70000, 0, 0, 0}, {1, 512, 0, 0}};
    for (const Case& c : cases)
    {
        rig.engine->inView.universe = rig.engine->outView.universe = c.universe;
        rig.engine->inView.selectedChannel = rig.engine->outView.selectedChannel = c.channel;
        const int at = rig.engine->inView.writeIndex;
        rig.engine->Restart();
        {
            std::lock_guard<std::mutex> lock(rig.sendLock);
            rig.engine->FillOutputUniverses();
        }
        EXPECT_EQ(rig.engine->inView.history[std::size_t(at)], c.in) << c.universe << "/" << c.channel;
        EXPECT_EQ(rig.engine->outView.history[std::size_t(at)], c.out) << c.universe << "/" << c.channel;
    }
    for (int i = 0; i < 200; ++i) rig.engine->Restart();
    EXPECT_EQ(rig.engine->inView.history.size(), 128u);
    EXPECT_LT(rig.engine->inView.writeIndex, 128);
}

// A scan's replies: a page a node sends again (each of the three polls is answered) is kept
// once, and a storm of replies under many addresses stops at a bounded list, so that neither
// the list nor the merge the main thread runs over it grows without end.
TEST(DmxEngine, AScanKeepsEachPageOnceAndABoundedNumberOfPages)
{
    EngineRig rig;
    ASSERT_TRUE(rig.engine->StartScan());
    rig.engine->Restart();
    ASSERT_NE(rig.engine->ScanState(), 0u);
    PeerAt node("127.0.0.2");
    ASSERT_TRUE(node.bound);
    const auto reply = [](const std::string& ip) {
        ArtNetPacket p{};
        BuildArtPollReply(p, ip, "node", {1}, 1, false);
        return std::vector<uint8_t>(p.begin(), p.begin() + kArtPollReplySize);
    };
    // One node answering three polls, then many nodes answering twice each.
    for (int i = 0; i < 3; ++i) node.peer.Send(reply("10.9.9.9"), rig.artNetPort);
    const int many = int(kMaxDiscoveredPages) + 500;
    for (int i = 0; i < many; ++i)
    {
        const std::string ip = "10." + std::to_string(i / 65536 + 20) + "." + std::to_string(i / 256 % 256) + "." +
                               std::to_string(i % 256);
        node.peer.Send(reply(ip), rig.artNetPort);
        node.peer.Send(reply(ip), rig.artNetPort);
        if (i % 64 == 63) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One receive thread reads in order: once this ArtDmx has landed, every reply before it was read.
    node.peer.Send(ArtDmx(7, 99), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.In(7, 0) == 99; }));
    const std::vector<PollReplyNode> found = rig.engine->TakeDiscoveredNodes();
    EXPECT_LE(found.size(), kMaxDiscoveredPages);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].ip, "10.9.9.9");
    std::set<std::string> seen;
    for (const PollReplyNode& n : found) EXPECT_TRUE(seen.insert(n.ip).second) << n.ip << " kept twice";
}

// The port list may change while sACN is being received (an undo, a peer's edit, the settings
// tab): from the next frame on the new universe's group is joined and heard, and a universe
// taken off the list is left.
TEST(DmxEngine, SacnGroupsFollowThePortListWhileReceiving)
{
    EngineRig rig;
    rig.engine->sacnInPorts = {1};
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    UdpPeer desk;
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    if (::setsockopt(desk.fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback) != 0)
        GTEST_SKIP() << "no multicast on the loopback here";
    // Universe 1, joined from the start, shows the loopback carries multicast here.
    desk.Send(SacnLevels(1, 5), rig.sacnPort, SacnGroup(1).c_str());
    if (!WaitFor([&] { return rig.universes.Counter(1) == 1; }, 3))
        GTEST_SKIP() << "the loopback does not carry multicast here";

    rig.engine->sacnInPorts = {300};
    rig.engine->Restart();
    EXPECT_EQ(rig.engine->JoinedSacnGroups(), (std::vector<std::string>{SacnGroup(300)}));
    desk.Send(SacnLevels(1, 6), rig.sacnPort, SacnGroup(1).c_str());  // left: not heard
    desk.Send(SacnLevels(300, 77), rig.sacnPort, SacnGroup(300).c_str());
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(300) == 1; }));
    EXPECT_EQ(rig.universes.In(300, 0), 77);
    EXPECT_EQ(rig.universes.Counter(1), 1);
    EXPECT_EQ(rig.universes.In(1, 0), 5);
}

// The popup's largest port list, every universe a source may send on: the receiver joins the
// groups in list order as far as the system lets one socket join, and the joins the system
// refuses past its limit are one warning with their count, not one per universe. (The groups
// are matched by set, so a long list is worked through in one pass.)
TEST(DmxEngine, TheLargestSacnPortListJoinsWhatTheSystemAllowsWithOneWarning)
{
    CapturedLog log;
    EngineRig rig;
    std::vector<int32_t> ports;
    for (int32_t u = kSacnFirstUniverse; u <= kSacnLastUniverse; ++u) ports.push_back(u);
    ports.push_back(5);  // twice on the list: its group is joined once
    rig.engine->sacnInPorts = ports;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());

    const std::vector<std::string>& joined = rig.engine->JoinedSacnGroups();
    ASSERT_FALSE(joined.empty());
    ASSERT_LE(joined.size(), std::size_t(kSacnLastUniverse));
    for (std::size_t i = 0; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], SacnGroup(int(i) + kSacnFirstUniverse)) << i;
    const std::size_t refused = std::size_t(kSacnLastUniverse) - joined.size();
    const std::string text = log.Text();
    std::size_t warnings = 0;
    for (std::size_t at = text.find("Couldn't join"); at != std::string::npos; at = text.find("Couldn't join", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, refused ? 1u : 0u) << text.substr(0, 2000);
    if (refused)
    {
        EXPECT_TRUE(log.Has("sACN", "Couldn't join " + std::to_string(refused) + " of " +
                                        std::to_string(kSacnLastUniverse) + " sACN groups"))
            << text.substr(0, 2000);
    }

    // The same list again touches nothing; a shorter one leaves the groups it no longer names.
    rig.engine->Restart();
    EXPECT_EQ(rig.engine->JoinedSacnGroups().size(), joined.size());
    rig.engine->sacnInPorts = {2, 1};
    rig.engine->Restart();
    EXPECT_EQ(rig.engine->JoinedSacnGroups(), (std::vector<std::string>{SacnGroup(2), SacnGroup(1)}));
}

// A scan ended by a new project while the send thread is between taking a poll's turn and
// sending it stays ended: the pass must not put the finished scan back to its next state, where
// it would poll again and collect the old network's nodes into the next project.
TEST(DmxEngine, AScanEndedWhileItsPollGoesOutStaysEnded)
{
    EngineRig rig;
    std::atomic<bool> abandoned{false};
    std::atomic<uint32_t> sequenceAtAbandon{0};
    dmxStreamController& engine = *rig.engine;
    // The send pass asks for the data address after it has read the scan state: a reset that
    // lands there abandons the scan of the poll being sent.
    engine.localDataAddress = [&engine, &abandoned, &sequenceAtAbandon] {
        bool expected = false;
        if (engine.ScanState() == 4 && abandoned.compare_exchange_strong(expected, true))
        {
            sequenceAtAbandon = engine.SequenceCounter();
            engine.AbandonScan();
        }
        return std::string("10.255.255.1");
    };
    ASSERT_TRUE(engine.StartScan());
    // Frames until the scan reaches its first poll (about 2.5 s in); then no more frames.
    ASSERT_TRUE(WaitFor([&] {
        if (engine.ScanState() != 4) engine.Restart();
        return engine.ScanState() == 4 || abandoned.load();
    }));
    // The pass that took the poll has ended once the sequence moved on.
    ASSERT_TRUE(WaitFor([&] { return abandoned.load() && engine.SequenceCounter() != sequenceAtAbandon.load(); }));
    EXPECT_EQ(engine.ScanState(), 0u);
}

// A node scan with "Send DMX" and ArtSync on: three ArtPolls go out, no ArtDmx and no ArtSync
// while it runs, and it ends once 10 s have passed since its start; then the levels go out
// again, and the Art-Net receiving that only the scan wanted stops.
TEST(DmxEngine, AScanPollsThreeTimesSendsNoLevelsAndEndsAfterTenSeconds)
{
    EngineRig rig;
    const uint16_t nodePort = dmxtest::FreeUdpPort();
    PeerAt node("127.0.0.1", nodePort);  // where broadcasts go
    ASSERT_TRUE(node.bound);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", nodePort);
    rig.settings.artnetConnType = 2;
    rig.AddNode(0, {1});
    rig.universes.Out(1)[0] = 5;
    rig.engine->SendDMX = true;
    rig.engine->artSync = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsSending());

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.engine->StartScan());
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());
    // What the send thread put out before the scan's state reached it is no part of the scan.
    while (!node.peer.Receive(50).empty())
    {
    }
    int polls = 0, levels = 0, syncs = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            rig.engine->Restart();
            for (std::vector<uint8_t> d = node.peer.Receive(5); !d.empty(); d = node.peer.Receive(0))
            {
                // Levels resume only once the scan has ended: a datagram that finds the scan
                // still on after it arrived went out during the scan. One that finds it ended
                // may be the first levels after it.
                const bool duringScan = rig.engine->ScanState() != 0;
                const ReceivedKind kind = ReadArtNet(d.data(), d.size()).kind;
                if (kind == ReceivedKind::ArtPoll) ++polls;
                else if (!duringScan) continue;
                else if (kind == ReceivedKind::ArtDmx) ++levels;
                else if (d.size() == kArtSyncSize && d[8] == 0x00 && d[9] == 0x52) ++syncs;
            }
            return rig.engine->ScanState() == 0;
        },
        30));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(levels, 0) << "ArtDmx went out during the scan";
    EXPECT_EQ(syncs, 0) << "ArtSync went out during the scan";

    EXPECT_TRUE(rig.engine->IsSending());
    EXPECT_FALSE(rig.engine->IsReceivingArtNet()) << "the scan's receiving outlived it";
    std::vector<uint8_t> after;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        after = node.peer.Receive(5);
        return !after.empty() && ReadArtNet(after.data(), after.size()).kind == ReceivedKind::ArtDmx;
    }));
    EXPECT_EQ(after[18], 5);
}
