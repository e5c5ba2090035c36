// The BlackTrax packet decoder over byte strings written out by hand: the header in both byte
// orders, each module kind, the Euler module in degrees, modules of other kinds stepped over by
// their size, and packets that announce more than they hold refused whole.
#include "devices/tracking/rttrp/RttrpCodec.h"
#include "support/RttrpPacketWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

namespace rttrp_codec_tests
{
using namespace vxrttrp;
using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();)
    {
        if (text[i] == ' ')
        {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Writers in one byte order, for packets longer than a hand-written line.
struct Wire
{
    bool big = true;
    Bytes bytes;
    template <typename T>
    void Put(T v)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(big ? b[sizeof(T) - 1 - i] : b[i]);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void Header(uint8_t trackables)
    {
        for (uint8_t b : big ? Hex("41544334") : Hex("54413443")) U8(b);
        Put<uint16_t>(2);
        Put<uint32_t>(7);
        U8(0);
        Put<uint16_t>(0);
        Put<uint32_t>(1);
        U8(trackables);
    }
    void Trackable(uint8_t type, const std::string& name, uint8_t modules, uint32_t timestamp = 0)
    {
        U8(type);
        Put<uint16_t>(0);
        U8(uint8_t(name.size()));
        for (char c : name) U8(uint8_t(c));
        if (type == 0x51) Put<uint32_t>(timestamp);
        U8(modules);
    }
};

TEST(RttrpCodec, TheHeaderReadsTheSameInBothByteOrders)
{
    struct Case
    {
        const char* bytes;
        bool intsBig, floatsBig;
    };
    const Case cases[] = {
        {"41 54 43 34 00 02 00 00 00 07 00 00 20 00 00 00 01 01", true, true},
        {"54 41 34 43 02 00 07 00 00 00 00 20 00 01 00 00 00 01", false, false},
        // Integers big-endian, floats little-endian: each signature decides on its own.
        {"41 54 34 43 00 02 00 00 00 07 00 00 20 00 00 00 01 01", true, false},
    };
    for (const Case& c : cases)
    {
        const Bytes b = Hex(c.bytes);
        RttrpHeader h;
        RttrpCursor cursor(b.data(), b.size());
        ASSERT_TRUE(ParseRttrpPacket(h, cursor)) << c.bytes;
        EXPECT_EQ(h.IntsBigEndian(), c.intsBig) << c.bytes;
        EXPECT_EQ(h.FloatsBigEndian(), c.floatsBig) << c.bytes;
        EXPECT_TRUE(h.IsMotion());
        EXPECT_EQ(h.version, 2) << c.bytes;
        EXPECT_EQ(h.packetId, 7u) << c.bytes;
        EXPECT_EQ(h.packetFormat, 0) << c.bytes;
        EXPECT_EQ(h.packetSize, 32) << c.bytes;
        EXPECT_EQ(h.context, 1u) << c.bytes;
        EXPECT_EQ(h.trackableCount, 1) << c.bytes;
        EXPECT_EQ(cursor.Remaining(), 0u);
    }
    // Seventeen bytes are no header; a lighting packet's float signature is no motion packet.
    const Bytes shortOne = Hex("41 54 43 34 00 02 00 00 00 07 00 00 20 00 00 00 01");
    RttrpPacket p;
    EXPECT_EQ(DecodeRttrpPacket(shortOne.data(), shortOne.size(), p), DecodeResult::TooShort);
    const Bytes lighting = Hex("41 54 44 34 00 02 00 00 00 07 00 00 20 00 00 00 01 01 ff ff");
    EXPECT_EQ(DecodeRttrpPacket(lighting.data(), lighting.size(), p), DecodeResult::NotMotion);
    EXPECT_EQ(p.header.packetId, 7u);  // the header was read
}

TEST(RttrpCodec, EveryModuleKindInBothByteOrders)
{
    for (bool big : {true, false})
    {
        Wire w{big, {}};
        w.Header(2);
        w.Trackable(0x51, "Mic1", 4, 123456);
        w.U8(0x02), w.Put<uint16_t>(29), w.Put<uint16_t>(5), w.Put(1.5), w.Put(-2.0), w.Put(3.25);
        w.U8(0x03), w.Put<uint16_t>(37), w.Put<uint16_t>(6), w.Put(0.0), w.Put(0.5), w.Put(0.0), w.Put(0.75);
        w.U8(0x06), w.Put<uint16_t>(30), w.Put<uint16_t>(7), w.Put(10.0), w.Put(20.0), w.Put(30.0), w.U8(2);
        w.U8(0x21), w.Put<uint16_t>(52), w.Put(4.0), w.Put(5.0), w.Put(6.0);
        for (float f : {0.5f, 0.25f, 0.125f, 7.0f, 8.0f, 9.0f}) w.Put(f);
        w.U8(1);
        w.Trackable(0x01, "Hat", 2);
        w.U8(0x04), w.Put<uint16_t>(31), w.Put<uint16_t>(8), w.Put<uint16_t>(3);
        w.Put(3.141592653589793), w.Put(-3.141592653589793 / 2), w.Put(0.0);
        // No latency: x follows the size.
        w.U8(0x20), w.Put<uint16_t>(51), w.Put(-1.0), w.Put(-2.0), w.Put(-3.0);
        for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) w.Put(f);

        RttrpPacket p;
        ASSERT_EQ(DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p), DecodeResult::Ok) << big;
        ASSERT_EQ(p.trackables.size(), 2u);
        const RttrpTrackableRecords& mic = p.trackables[0];
        EXPECT_EQ(mic.trackable.type, 0x51);
        EXPECT_EQ(mic.trackable.name, "Mic1");
        EXPECT_EQ(mic.trackable.nameLength, 4);
        EXPECT_EQ(mic.trackable.timestamp, 123456u);
        EXPECT_EQ(mic.trackable.moduleCount, 4);
        ASSERT_EQ(mic.modules.size(), 4u);
        const auto& c = std::get<RttrpCentroidPosition>(mic.modules[0]);
        EXPECT_EQ(c.size, 29);
        EXPECT_EQ(c.latency, 5);
        EXPECT_EQ(c.x, 1.5);
        EXPECT_EQ(c.y, -2.0);
        EXPECT_EQ(c.z, 3.25);
        EXPECT_EQ(c.intSignature, big ? 0x4154 : 0x5441);
        const auto& q = std::get<RttrpQuaternion>(mic.modules[1]);
        EXPECT_EQ(q.latency, 6);
        EXPECT_EQ(q.qy, 0.5);
        EXPECT_EQ(q.qw, 0.75);
        const auto& led = std::get<RttrpLedPosition>(mic.modules[2]);
        EXPECT_EQ(led.latency, 7);
        EXPECT_EQ(led.z, 30.0);
        EXPECT_EQ(led.index, 2);
        const auto& lav = std::get<RttrpLedAccelVelocity>(mic.modules[3]);
        EXPECT_EQ(lav.x, 4.0);
        EXPECT_EQ(lav.acceleration[2], 0.125f);
        EXPECT_EQ(lav.velocity[0], 7.0f);
        EXPECT_EQ(lav.index, 1);

        const RttrpTrackableRecords& hat = p.trackables[1];
        EXPECT_EQ(hat.trackable.timestamp, 0u);
        const auto& e = std::get<RttrpEuler>(hat.modules[0]);
        EXPECT_EQ(e.order, 3);
        EXPECT_NEAR(e.r1, 180.0, 1e-12);
        EXPECT_NEAR(e.r2, -90.0, 1e-12);
        const auto& cav = std::get<RttrpCentroidAccelVelocity>(hat.modules[1]);
        EXPECT_EQ(cav.x, -1.0);
        EXPECT_EQ(cav.acceleration[0], 1.0f);
        EXPECT_EQ(cav.velocity[2], 6.0f);
    }
}

TEST(RttrpCodec, TheTrackableWithTimestampReadsItsFieldsInWireOrder)
{
    // 51, size, 04, "Mic1", four timestamp bytes, 02.
    const Bytes b = Hex("51 00 0e 04 4d 69 63 31 00 00 01 00 02");
    RttrpCursor cursor(b.data(), b.size(), Signatures{0x4154, 0x4334});
    RttrpTrackable t;
    ASSERT_TRUE(ParseRttrpTrackable(cursor, t));
    EXPECT_EQ(t.size, 14);
    EXPECT_EQ(t.name, "Mic1");
    EXPECT_EQ(t.timestamp, 256u);
    EXPECT_EQ(t.moduleCount, 2);
    EXPECT_EQ(cursor.Remaining(), 0u);
}

TEST(RttrpCodec, ModulesOfOtherKindsAreSteppedOverByTheirSize)
{
    Wire w{true, {}};
    w.Header(1);
    w.Trackable(0x01, "A", 3);
    // A zone module of 9 bytes and one of 3 (no body) before the centroid.
    w.U8(0x22), w.Put<uint16_t>(9);
    for (int i = 0; i < 6; ++i) w.U8(0x02);  // bytes that look like a centroid's type
    w.U8(0x30), w.Put<uint16_t>(3);
    w.U8(0x02), w.Put<uint16_t>(29), w.Put<uint16_t>(0), w.Put(7.0), w.Put(8.0), w.Put(9.0);
    RttrpPacket p;
    ASSERT_EQ(DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p), DecodeResult::Ok);
    ASSERT_EQ(p.trackables.size(), 1u);
    EXPECT_EQ(p.trackables[0].skippedModules, 2);
    ASSERT_EQ(p.trackables[0].modules.size(), 1u);
    EXPECT_EQ(std::get<RttrpCentroidPosition>(p.trackables[0].modules[0]).z, 9.0);
}

// A packet module of a kind newer than this reader, beside the trackables, is stepped over by
// its size as the protocol asks: it is no trackable, and the trackables after it read whole.
TEST(RttrpCodec, PacketModulesOfOtherKindsBesideTheTrackablesAreSteppedOver)
{
    for (bool big : {true, false})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Wire w{big, {}};
        w.Header(3);
        w.U8(0x60), w.Put<uint16_t>(6), w.U8(0x00), w.U8(0x00), w.U8(0x01);  // 6 bytes, head included
        w.Trackable(0x01, "A", 1);
        w.U8(0x02), w.Put<uint16_t>(29), w.Put<uint16_t>(0), w.Put(7.0), w.Put(8.0), w.Put(9.0);
        w.U8(0x61), w.Put<uint16_t>(3);  // no body
        RttrpPacket p;
        ASSERT_EQ(DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p), DecodeResult::Ok);
        ASSERT_EQ(p.trackables.size(), 1u);
        EXPECT_EQ(p.trackables[0].trackable.name, "A");
        ASSERT_EQ(p.trackables[0].modules.size(), 1u);
        EXPECT_EQ(std::get<RttrpCentroidPosition>(p.trackables[0].modules[0]).z, 9.0);
    }
    // One that says it is shorter than its own head cannot be stepped over.
    Wire w{true, {}};
    w.Header(1);
    w.U8(0x60), w.Put<uint16_t>(2);
    RttrpPacket p;
    EXPECT_EQ(DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p), DecodeResult::BadModuleSize);
    EXPECT_TRUE(p.trackables.empty());
}

TEST(RttrpCodec, PacketsThatAnnounceMoreThanTheyHoldAreRefusedWhole)
{
    // A good packet, then cut at every length: each is refused without a trackable, and no
    // read passes the end (the sanitizer builds would say so).
    Wire w{false, {}};
    w.Header(2);
    w.Trackable(0x51, "Mic1", 2, 9);
    w.U8(0x02), w.Put<uint16_t>(29), w.Put<uint16_t>(0), w.Put(1.0), w.Put(2.0), w.Put(3.0);
    w.U8(0x06), w.Put<uint16_t>(30), w.Put<uint16_t>(0), w.Put(1.0), w.Put(2.0), w.Put(3.0), w.U8(0);
    w.Trackable(0x01, "Hat", 1);
    w.U8(0x04), w.Put<uint16_t>(31), w.Put<uint16_t>(0), w.Put<uint16_t>(0), w.Put(0.0), w.Put(0.0), w.Put(0.0);
    RttrpPacket p;
    ASSERT_EQ(DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p), DecodeResult::Ok);
    for (std::size_t n = kHeaderBytes; n < w.bytes.size(); ++n)
    {
        const Bytes cut(w.bytes.begin(), w.bytes.begin() + long(n));
        EXPECT_EQ(DecodeRttrpPacket(cut.data(), cut.size(), p), DecodeResult::Truncated) << n;
        EXPECT_TRUE(p.trackables.empty()) << n;
    }
    struct Lie
    {
        const char* what;
        Bytes tail;
        DecodeResult result;
    };
    const Lie lies[] = {
        {"a name longer than the packet", Hex("01 00 00 ff 41 42"), DecodeResult::Truncated},
        {"more modules than there are", Hex("01 00 00 01 41 05"), DecodeResult::Truncated},
        {"an unknown module longer than the packet", Hex("01 00 00 01 41 01 22 00 40 00"), DecodeResult::Truncated},
        {"an unknown module shorter than its own head", Hex("01 00 00 01 41 01 22 01 00"), DecodeResult::BadModuleSize},
    };
    for (const Lie& lie : lies)
    {
        Wire l{false, {}};
        l.Header(1);
        l.bytes.insert(l.bytes.end(), lie.tail.begin(), lie.tail.end());
        EXPECT_EQ(DecodeRttrpPacket(l.bytes.data(), l.bytes.size(), p), lie.result) << lie.what;
        EXPECT_TRUE(p.trackables.empty()) << lie.what;
    }
}

TEST(RttrpCodec, RandomBytesAfterAHeaderNeverCrashTheDecoder)
{
    std::mt19937 random(56);
    for (int round = 0; round < 20000; ++round)
    {
        Wire w{bool(round & 1), {}};
        w.Header(uint8_t(random() % 4));
        const std::size_t extra = random() % 96;
        for (std::size_t i = 0; i < extra; ++i)
        {
            // Bytes biased towards module types and small sizes.
            const uint32_t r = random();
            w.U8(r % 3 == 0 ? uint8_t(0x01 + (r >> 8) % 7) : uint8_t(r >> 16));
        }
        RttrpPacket p;
        const DecodeResult result = DecodeRttrpPacket(w.bytes.data(), w.bytes.size(), p);
        if (result != DecodeResult::Ok)
        {
            EXPECT_TRUE(p.trackables.empty());
        }
    }
}
}  // namespace rttrp_codec_tests

namespace rttrp_codec_tests
{
// Everything a decoded packet holds, as text.
std::string Describe(const RttrpPacket& p)
{
    std::ostringstream o;
    o.precision(17);
    const RttrpHeader& h = p.header;
    o << h.intSignature << ' ' << h.floatSignature << ' ' << h.version << ' ' << h.packetId << ' ' << int(h.packetFormat)
      << ' ' << h.packetSize << ' ' << h.context << ' ' << int(h.trackableCount) << ':';
    for (const RttrpTrackableRecords& t : p.trackables)
    {
        const RttrpTrackable& r = t.trackable;
        o << " [" << r.intSignature << ' ' << r.floatSignature << ' ' << int(r.type) << ' ' << r.size << ' '
          << int(r.nameLength) << ' ' << r.name << ' ' << r.timestamp << ' ' << int(r.moduleCount) << ' '
          << t.skippedModules;
        for (const RttrpModule& m : t.modules)
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    o << " (" << m.index() << ' ' << v.floatSignature << ' ' << int(v.type) << ' ' << v.size;
                    if constexpr (std::is_same_v<T, RttrpQuaternion>)
                        o << ' ' << v.qx << ' ' << v.qy << ' ' << v.qz << ' ' << v.qw;
                    else if constexpr (std::is_same_v<T, RttrpEuler>)
                        o << ' ' << v.order << ' ' << v.r1 << ' ' << v.r2 << ' ' << v.r3;
                    else
                        o << ' ' << v.x << ' ' << v.y << ' ' << v.z;
                    if constexpr (std::is_same_v<T, RttrpLedPosition> || std::is_same_v<T, RttrpLedAccelVelocity>)
                        o << " led " << int(v.index);
                    o << ')';
                },
                m);
        o << ']';
    }
    return o.str();
}

TEST(RttrpCodec, APacketDecodedIntoAnEarlierOnesValueHoldsOnlyItsOwnRecords)
{
    // Packets of other shapes one after another into one value (as a receiver decodes them),
    // a refused one among them: each result is what a fresh value takes of the same bytes.
    vxtest::RttrpPacket many = vxtest::RttrpPacket::Start(1, 3);
    many.Trackable("Mic1", 4).Centroid(1, 2, 3).Quaternion(0, 0, 0, 1).Led(0, 1, 2, 4).Led(1, 1, 3, 4);
    many.U8(0x30).Put<uint16_t>(3);  // a module of another kind, stepped over
    many.bytes[many.trackableStarts[0] + 4 + 4] = 5;  // Mic1 holds five modules with it
    many.Trackable("Hat", 1).Euler(0.5, 0, 0);
    many.Trackable("A name longer than a short text", 1).Centroid(-1, -2, -3);
    vxtest::RttrpPacket few = vxtest::RttrpPacket::Start(2, 1, false);
    few.Trackable("Hat", 1).Led(2, 7, 8, 9);
    vxtest::RttrpPacket cut = few;
    cut.bytes.resize(cut.bytes.size() - 3);
    const vxtest::RttrpPacket sequence[] = {many.Sized(), few.Sized(), cut, many, few};
    RttrpPacket reused;
    for (const vxtest::RttrpPacket& p : sequence)
    {
        RttrpPacket fresh;
        const DecodeResult expected = DecodeRttrpPacket(p.bytes.data(), p.bytes.size(), fresh);
        EXPECT_EQ(DecodeRttrpPacket(p.bytes.data(), p.bytes.size(), reused), expected);
        EXPECT_EQ(Describe(reused), Describe(fresh));
    }
    EXPECT_EQ(reused.trackables.size(), 1u);
}
}  // namespace rttrp_codec_tests
