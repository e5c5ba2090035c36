// The NatNet messages of the program's own client: frames decoded from bytes written by hand
// and by the encoder, refused whole when they claim more than they hold, the section sizes of
// NatNet 4.1, the 1000-entry room,
// the server description with and without connection information, and the timecode.
#include "devices/tracking/natnet/NatNetMessages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace vxnatnet;

template <class T>
void Put(std::string& out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

// A frame payload written field by field: one marker set, one skeleton of one body, one force
// plate, so the decoder has to read past each of them.
std::string HandWrittenFrame()
{
    std::string p;
    Put(p, int32_t(77));                              // frame number
    Put(p, int32_t(1));                               // marker sets
    p += std::string("body\0", 5);
    Put(p, int32_t(2));
    for (int i = 0; i < 6; ++i) Put(p, float(i));
    Put(p, int32_t(1));                               // unlabelled markers
    for (int i = 0; i < 3; ++i) Put(p, float(9));
    Put(p, int32_t(2));                               // rigid bodies
    for (int id : {4, 5})
    {
        Put(p, int32_t(id));
        for (float v : {1.0f * id, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.01f}) Put(p, v);
        Put(p, int16_t(id == 4 ? 1 : 0));
    }
    Put(p, int32_t(1));                               // skeletons
    Put(p, int32_t(30));
    Put(p, int32_t(1));
    Put(p, int32_t(31));
    for (int i = 0; i < 8; ++i) Put(p, float(0));
    Put(p, int16_t(1));
    Put(p, int32_t(1));                               // labelled markers
    Put(p, int32_t(12));
    for (float v : {0.5f, 0.25f, 0.125f, 0.01f}) Put(p, v);
    Put(p, int16_t(0));
    Put(p, float(0));
    Put(p, int32_t(1));                               // force plates
    Put(p, int32_t(1));
    Put(p, int32_t(1));
    Put(p, int32_t(2));
    Put(p, float(1));
    Put(p, float(2));
    Put(p, int32_t(0));                               // devices
    Put(p, uint32_t(0x0A0B0C0D));                     // timecode 10:11:12:13
    Put(p, uint32_t(2));
    Put(p, double(1.5));
    Put(p, uint64_t(1000));
    Put(p, uint64_t(2000));
    Put(p, uint64_t(2500));
    Put(p, int16_t(0));
    Put(p, int32_t(0));
    return p;
}

bool Decode(const std::string& payload, FrameOfMocapData& out, std::string& error, StreamVersion version = {})
{
    return DecodeFrameOfData(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), out, error, version);
}
}  // namespace

TEST(NatNetMessages, AHandWrittenFrameDecodesPastMarkerSetsSkeletonsAndForcePlates)
{
    FrameOfMocapData f;
    std::string error;
    ASSERT_TRUE(Decode(HandWrittenFrame(), f, error)) << error;
    EXPECT_EQ(f.frameNumber, 77);
    ASSERT_EQ(f.rigidBodies.size(), 2u);
    EXPECT_EQ(f.rigidBodies[0].id, 4);
    EXPECT_EQ(f.rigidBodies[0].x, 4.0f);
    EXPECT_EQ(f.rigidBodies[0].qw, 1.0f);
    EXPECT_EQ(f.rigidBodies[0].params, 1);
    EXPECT_EQ(f.rigidBodies[1].params, 0);
    ASSERT_EQ(f.labeledMarkers.size(), 1u);
    EXPECT_EQ(f.labeledMarkers[0].id, 12);
    EXPECT_EQ(f.labeledMarkers[0].z, 0.125f);
    EXPECT_EQ(f.timecode, 0x0A0B0C0Du);
    EXPECT_EQ(f.timecodeSubframe, 2u);
    EXPECT_EQ(f.timestamp, 1.5);
    EXPECT_EQ(f.cameraMidExposureTimestamp, 1000u);
    EXPECT_EQ(f.transmitTimestamp, 2500u);
}

TEST(NatNetMessages, EveryCutOfAFrameAndEveryLyingCountIsRefusedWhole)
{
    const std::string whole = HandWrittenFrame();
    // The frame needs all its bytes up to the timestamps' parameter word (the end-of-data word
    // after it is not needed).
    for (std::size_t cut = 0; cut + 4 < whole.size(); ++cut)
    {
        FrameOfMocapData f;
        f.frameNumber = -5;
        std::string error;
        EXPECT_FALSE(Decode(whole.substr(0, cut), f, error)) << cut;
        EXPECT_FALSE(error.empty()) << cut;
        EXPECT_EQ(f.frameNumber, -5) << cut;  // the output is untouched
    }
    // Counts that claim more than the frame holds, or are negative, at each count's offset.
    struct Lie
    {
        std::size_t offset;
        int32_t count;
        const char* what;
    } lies[] = {
        {4, 1000000, "marker sets"}, {4, -1, "marker sets"},          {13, 99, "marker count"},
        {41, 30, "unlabelled"},      {57, 0x7FFFFFFF, "rigid bodies"}, {57, -3, "rigid bodies"},
        {137, 1000, "skeletons"},    {145, 100, "skeleton bodies"},    {187, 1 << 30, "labelled markers"},
    };
    for (const Lie& lie : lies)
    {
        std::string bytes = whole;
        std::memcpy(bytes.data() + lie.offset, &lie.count, 4);
        FrameOfMocapData f;
        std::string error;
        EXPECT_FALSE(Decode(bytes, f, error)) << lie.what;
    }
}

TEST(NatNetMessages, TheEncodersFramesRoundTripAndKeepAtMostAThousandEntries)
{
    struct Case
    {
        int bodies, markers;
        std::size_t keptBodies, keptMarkers;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1000, 3, 1000, 3}, {1001, 1001, 1000, 1000}};
    for (const StreamVersion version : {StreamVersion{3, 0}, StreamVersion{4, 0}, StreamVersion{4, 1}})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(version.major) + "." + std::to_string(version.minor));
        FrameOfMocapData in;
        in.frameNumber = 9;
        for (int i = 0; i < c.bodies; ++i)
        {
            RigidBody b;
            b.id = i;
            b.x = float(i);
            b.params = 1;
            in.rigidBodies.push_back(b);
        }
        for (int i = 0; i < c.markers; ++i)
        {
            LabeledMarker m;
            m.id = i;
            m.y = float(-i);
            in.labeledMarkers.push_back(m);
        }
        in.timecode = 5;
        in.transmitTimestamp = 123456789012345ull;
        const std::string bytes = EncodeFrameOfData(in, version);
        uint16_t id = 0, length = 0;
        ASSERT_TRUE(ReadHead(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), id, length));
        EXPECT_EQ(id, Message_FrameOfData);
        FrameOfMocapData out;
        std::string error;
        ASSERT_TRUE(DecodeFrameOfData(reinterpret_cast<const uint8_t*>(bytes.data()) + 4, length, out, error, version))
            << c.bodies << " " << error;
        EXPECT_EQ(out.rigidBodies.size(), c.keptBodies);
        EXPECT_EQ(out.labeledMarkers.size(), c.keptMarkers);
        if (!out.rigidBodies.empty())
        {
            EXPECT_EQ(out.rigidBodies.back().x, float(c.keptBodies - 1));
        }
        if (!out.labeledMarkers.empty())
        {
            EXPECT_EQ(out.labeledMarkers.back().id, int(c.keptMarkers - 1));
        }
        EXPECT_EQ(out.transmitTimestamp, 123456789012345ull);
    }
    // A head that claims more payload than the datagram holds.
    const std::string head = EncodeMessage(Message_FrameOfData, "abc");
    uint16_t id = 0, length = 0;
    EXPECT_FALSE(ReadHead(reinterpret_cast<const uint8_t*>(head.data()), head.size() - 1, id, length));
    EXPECT_FALSE(ReadHead(reinterpret_cast<const uint8_t*>(head.data()), 3, id, length));
}

// From NatNet 4.1 on a section's size in bytes follows its count: a size that claims more than
// the frame holds, or less than the section's entries take, refuses the frame; bytes a section
// holds past its entries (what a later version adds at its end) are passed over with it. The
// version comes from the server's description; one that names none reads as 3.0.
TEST(NatNetMessages, SectionSizesOfNatNet41AreHeldToTheFrameAndToTheirEntries)
{
    const StreamVersion v41{4, 1};
    FrameOfMocapData in;
    in.frameNumber = 3;
    RigidBody b;
    b.id = 6;
    b.y = 1.5f;
    b.params = 1;
    in.rigidBodies.push_back(b);
    in.transmitTimestamp = 99;
    const std::string bytes = EncodeFrameOfData(in, v41);
    const std::string whole = bytes.substr(4);
    // Frame number, then marker sets (count, size), unlabelled markers (count, size), then the
    // rigid bodies' count at 20, their size at 24 and the 38 bytes of the body.
    constexpr std::size_t kBodiesSize = 24;
    struct Case
    {
        int32_t size;
        std::size_t extra;  // bytes put after the body, inside the section
        bool taken;
    } cases[] = {{38, 0, true}, {38 + 6, 6, true}, {37, 0, false}, {-1, 0, false}, {1 << 20, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        std::string frame = whole;
        frame.insert(kBodiesSize + 4 + 38, std::string(c.extra, '\x7f'));
        std::memcpy(frame.data() + kBodiesSize, &c.size, 4);
        FrameOfMocapData out;
        out.frameNumber = -5;
        std::string error;
        EXPECT_EQ(Decode(frame, out, error, v41), c.taken) << error;
        if (!c.taken) continue;
        ASSERT_EQ(out.rigidBodies.size(), 1u);
        EXPECT_EQ(out.rigidBodies[0].y, 1.5f);
        EXPECT_EQ(out.transmitTimestamp, 99u);
    }
    ServerDescription told, untold;
    told.natNetVersion = {4, 2, 0, 0};
    EXPECT_EQ(StreamVersionOf(told).major, 4);
    EXPECT_EQ(StreamVersionOf(told).minor, 2);
    EXPECT_EQ(StreamVersionOf(untold).major, 3);
    EXPECT_EQ(StreamVersionOf(untold).minor, 0);
}

TEST(NatNetMessages, ServerInfoWithAndWithoutConnectionInformation)
{
    ServerDescription d;
    d.hostApp = "Motive";
    d.hostAppVersion = {3, 1, 0, 0};
    d.highResClockFrequency = 10000000;
    d.connection = {true, 1511, true, {239, 255, 42, 99}};
    const std::string full = EncodeServerInfo(d);
    ServerDescription out;
    std::string error;
    ASSERT_TRUE(DecodeServerInfo(reinterpret_cast<const uint8_t*>(full.data()) + 4, full.size() - 4, out, error));
    EXPECT_TRUE(out.hostPresent);
    EXPECT_EQ(out.hostApp, "Motive");
    EXPECT_EQ(out.hostAppVersion[1], 1);
    EXPECT_EQ(out.highResClockFrequency, 10000000u);
    EXPECT_TRUE(out.connection.valid);
    EXPECT_TRUE(out.connection.multicast);
    EXPECT_EQ(out.connection.dataPort, 1511);
    EXPECT_EQ(out.connection.multicastAddress[3], 99);

    // An older server's answer ends after its sender: no connection information.
    d.connection.valid = false;
    const std::string old = EncodeServerInfo(d);
    ASSERT_TRUE(DecodeServerInfo(reinterpret_cast<const uint8_t*>(old.data()) + 4, old.size() - 4, out, error));
    EXPECT_FALSE(out.connection.valid);
    // Shorter than a sender: refused.
    EXPECT_FALSE(DecodeServerInfo(reinterpret_cast<const uint8_t*>(old.data()) + 4, 100, out, error));
}

TEST(NatNetMessages, TimecodeFieldsAndText)
{
    struct Case
    {
        uint32_t timecode, subframe;
        int h, m, s, f;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, "00:00:00:00.0"},
        {0x0A0B0C0D, 2, 10, 11, 12, 13, "10:11:12:13.2"},
        {0x173B3B1D, 0, 23, 59, 59, 29, "23:59:59:29.0"},
        {0xFFFFFFFF, 7, 255, 255, 255, 255, "255:255:255:255.7"},
    };
    for (const Case& c : cases)
    {
        int h = -1, m = -1, s = -1, f = -1, sub = -1;
        DecodeTimecode(c.timecode, c.subframe, &h, &m, &s, &f, &sub);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(sub, int(c.subframe));
        char text[128];
        TimecodeStringify(c.timecode, c.subframe, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    char small[6];
    TimecodeStringify(0x0A0B0C0D, 0, small, sizeof small);
    EXPECT_STREQ(small, "10:11");
}
