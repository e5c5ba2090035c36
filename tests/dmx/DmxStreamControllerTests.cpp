// The streaming engine over real loopback sockets: what it sends, what it takes from hostile
// peers, and the faults of the fill, the pacing and the receive threads.
#include "dmx/DmxStreamController.h"
#include "dmx/DmxTestKit.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>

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

// Only data packets with dimmer levels reach a universe: sync, discovery, other vectors and
// per-address priority share the identifier but carry no levels.
TEST(DmxWire, ReceivedSacnNeedsRootVector4Framing2Dmp2AndStartCode0)
{
    struct Case
    {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> bytes;
        std::size_t size;
        ReceivedKind kind;
    };
    const Case cases[] = {
        {"a data packet", 0, {}, 638, ReceivedKind::SacnLevels},
        {"ends early", 0, {}, 130, ReceivedKind::SacnLevels},
        {"universe discovery (root vector 8)", 18, {0, 0, 0, 8}, 638, ReceivedKind::SacnNotLevels},
        {"synchronization (framing vector 1)", 40, {0, 0, 0, 1}, 49, ReceivedKind::SacnNotLevels},
        {"another DMP vector", 117, {0x03}, 638, ReceivedKind::SacnNotLevels},
        {"per-address priority (start code 0xDD)", 125, {0xDD}, 638, ReceivedKind::SacnNotDimmer},
        {"no identifier", 4, {'X'}, 638, ReceivedKind::Ignored},
        {"too short for the vectors", 0, {}, 30, ReceivedKind::BadShort},
        {"too short for the levels", 0, {}, 100, ReceivedKind::BadShort},
        {"too long", 0, {}, 700, ReceivedKind::BadLong},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SacnLevels(7, 9);
        bytes.resize(std::max<std::size_t>(c.size, bytes.size()));
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
        const ReceivedDatagram d = ReadSacn(bytes.data(), c.size);
        EXPECT_EQ(int(d.kind), int(c.kind)) << c.what;
        if (d.kind == ReceivedKind::SacnLevels) EXPECT_EQ(d.universe, 7) << c.what;
    }
}

TEST(DmxWire, ArtTimeCodeTypeFollowsTheFrameRate)
{
    const std::pair<double, int> rates[] = {{24, 0}, {25, 1}, {29.97, 2}, {30000.0 / 1001.0, 2}, {30, 3}};
    for (const auto& [fps, type] : rates) EXPECT_EQ(ArtTimeCodeType(fps), type) << fps;
}

TEST(DmxWire, ArtPollReplyIs239BytesAndAdvertisesTheInputPorts)
{
    ArtNetPacket p{};
    BuildArtPollReply(p, "192.168.4.7", "rig.ArtNet.In", 2);
    EXPECT_EQ(0, std::memcmp(p.data(), "Art-Net\0", 8));
    EXPECT_EQ(p[8] | p[9] << 8, 0x2100);
    EXPECT_EQ((std::vector<int>{p[10], p[11], p[12], p[13]}), (std::vector<int>{192, 168, 4, 7}));
    EXPECT_EQ(p[14] | p[15] << 8, 6454);
    EXPECT_EQ(p[173], 2);
    EXPECT_EQ(p[174], 0x40);
    EXPECT_EQ(p[176], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&p[26]), "rig.ArtNet.In");
    for (std::size_t i = kArtPollReplySize; i < p.size(); ++i) ASSERT_EQ(p[i], 0) << i;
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
// sent), and ArtTimeCode carries the Type of the project rate.
TEST(DmxEngine, ArtDmxReachesTheNodeAndArtTimeCodeFollowsTheProjectRate)
{
    EngineRig rig;
    UdpPeer desk(rig.artNetPort);
    ASSERT_TRUE(desk.bound);
    rig.AddNode(0, {70000, 2});
    rig.universes.Out(2)[0] = 42;
    rig.universes.Out(2)[511] = 7;
    rig.engine->projectFrameRate = [] { return 25.0; };
    rig.engine->timecodeSource = [](uint8_t hmsf[4]) {
        hmsf[0] = 1, hmsf[1] = 2, hmsf[2] = 3, hmsf[3] = 4;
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
            EXPECT_EQ(d[18], 1) << "25 fps is EBU";
            sawTimecode = true;
        }
    }
    EXPECT_TRUE(sawDmx);
    EXPECT_TRUE(sawTimecode);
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

// Hostile Art-Net: short, long, wrong-ID datagrams are logged or ignored and change nothing;
// the good packet after them lands whole, and an ArtDmx ending early zeroes the rest.
TEST(DmxEngine, HostileArtNetIsLoggedAndNothingIsLost)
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
    peer.Send(ArtDmx(3, 99, 16), rig.artNetPort);  // too short for the Port-Address
    peer.Send(wrongId, rig.artNetPort);
    peer.Send(longOne, rig.artNetPort);
    peer.Send(ArtDmx(4, 50, 20), rig.artNetPort);  // two levels only
    peer.Send(ArtDmx(3, 11), rig.artNetPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(3) == 1; }));
    EXPECT_EQ(rig.universes.In(3, 0), 11);
    EXPECT_EQ(rig.universes.In(3, 511), 11);
    EXPECT_EQ(rig.universes.Counter(4), 1);
    EXPECT_EQ(rig.universes.In(4, 1), 50);
    EXPECT_EQ(rig.universes.In(4, 2), 0);
    EXPECT_TRUE(log.Has("Art-Net", "too short"));
    EXPECT_TRUE(log.Has("Art-Net", "too long"));
}

// Hostile sACN: sync, discovery, per-address priority, short and long datagrams change no levels.
TEST(DmxEngine, HostileSacnIsLoggedAndNothingIsLost)
{
    CapturedLog log;
    EngineRig rig;
    rig.engine->ReadSAcn = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingSacn());
    UdpPeer peer;
    std::vector<uint8_t> priority = SacnLevels(1, 255);
    priority[125] = 0xDD;
    std::vector<uint8_t> sync = SacnLevels(0, 0);
    sync[43] = 1;
    sync.resize(49);
    std::vector<uint8_t> discovery = SacnLevels(0, 0);
    discovery[21] = 8;
    std::vector<uint8_t> longOne = SacnLevels(1, 255);
    longOne.resize(700, 255);
    std::vector<uint8_t> shortOne = SacnLevels(1, 255);
    shortOne.resize(40);
    for (const auto& bad : {priority, sync, discovery, longOne, shortOne}) peer.Send(bad, rig.sacnPort);
    peer.Send(SacnLevels(1, 33), rig.sacnPort);
    ASSERT_TRUE(WaitFor([&] { return rig.universes.Counter(1) == 1; }));
    EXPECT_EQ(rig.universes.In(1, 0), 33);
    EXPECT_EQ(rig.universes.Counter(0), 0) << "sync and discovery are not universe 0";
    EXPECT_TRUE(log.Has("sACN", "start code"));
    EXPECT_TRUE(log.Has("sACN", "too long"));
    EXPECT_TRUE(log.Has("sACN", "not a data packet"));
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

// A sender whose datagrams come from another loopback address than the engine's own.
struct PeerAt
{
    explicit PeerAt(const char* address)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        bound = ::bind(peer.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    UdpPeer peer;
    bool bound = false;
};
}  // namespace

// An ArtPoll from another machine is answered with exactly one ArtPollReply of 239 bytes, and
// the sending that started only for the reply stops again; one from this machine's own address
// is not answered.
TEST(DmxEngine, AnArtPollFromAnotherAddressGetsOneReply)
{
    EngineRig rig;
    const uint16_t deskPort = dmxtest::FreeUdpPort();
    UdpPeer desk(deskPort);
    rig.engine->SetEndpoints(rig.artNetPort, rig.sacnPort, "127.0.0.1", deskPort);
    rig.engine->localDataAddress = [] { return std::string("127.0.0.1"); };
    rig.engine->artNetInPorts = {1, 2};
    rig.engine->ReadDMX = true;
    rig.engine->Restart();
    ASSERT_TRUE(rig.engine->IsReceivingArtNet());

    UdpPeer self;  // 127.0.0.1: this machine's own poll
    self.Send(ArtPoll(), rig.artNetPort);
    PeerAt other("127.0.0.2");
    ASSERT_TRUE(other.bound);
    other.peer.Send(ArtPoll(), rig.artNetPort);
    std::vector<uint8_t> reply;
    ASSERT_TRUE(WaitFor([&] {
        rig.engine->Restart();
        reply = desk.Receive(5);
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
    EXPECT_TRUE(desk.Receive(300).empty()) << "one reply only";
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
