// PosiStageNet packets: what the writer builds the reader gives back, frames split over
// several packets are assembled, and packets whose chunk lengths lie are rejected whole.
#include "devices/tracking/psn/PsnCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using namespace vxpsn;

PsnTracker MakeTracker(uint16_t id, const std::string& name, float base)
{
    PsnTracker t;
    t.id = id;
    t.name = name;
    t.position = {base, base + 1.0f, base + 2.0f};
    t.speed = {base + 3.0f, base + 4.0f, base + 5.0f};
    t.orientation = {base + 6.0f, base + 7.0f, base + 8.0f};
    t.status = base / 10.0f;
    t.acceleration = {base + 9.0f, base + 10.0f, base + 11.0f};
    t.targetPosition = {base + 12.0f, base + 13.0f, base + 14.0f};
    t.timestamp = 1000000007ull * (id + 1);
    for (bool& p : t.present) p = true;
    return t;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void PutWord(std::string& s, std::size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i) s[at + i] = char((word >> (8 * i)) & 0xFF);
}

uint32_t Word(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

TEST(PsnCodec, DataAndInfoRoundTripEveryField)
{
    PsnEncoder encoder("Stage rig");
    PsnTrackerTable table;
    table[3] = MakeTracker(3, "Actor A", 1.5f);
    table[9] = MakeTracker(9, "Actor B", -20.25f);
    table[9].present[PsnField_Speed] = false;  // absent fields stay absent
    table[9].present[PsnField_Timestamp] = false;

    const std::vector<std::string> info = encoder.EncodeInfo(table, 77);
    const std::vector<std::string> data = encoder.EncodeData(table, 77);
    ASSERT_EQ(info.size(), 1u);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_LE(data[0].size(), kMaxPacketBytes);

    PsnDecoder decoder;
    EXPECT_EQ(decoder.Decode(Bytes(info[0]), info[0].size()), PsnDecoder::Result_Info);
    EXPECT_EQ(decoder.SystemName(), "Stage rig");
    EXPECT_FALSE(decoder.HasFrame());
    ASSERT_EQ(decoder.Decode(Bytes(data[0]), data[0].size()), PsnDecoder::Result_DataComplete);
    const PsnDataFrame& frame = decoder.LatestFrame();
    EXPECT_EQ(frame.timestamp, 77u);
    ASSERT_EQ(frame.trackers.size(), 2u);
    for (const auto& [id, want] : table)
    {
        const PsnTracker& got = frame.trackers.at(id);
        EXPECT_EQ(got.name, want.name);
        for (int f = 0; f < PsnField_Count; ++f) EXPECT_EQ(got.present[f], want.present[f]) << id << " field " << f;
        EXPECT_EQ(got.position, want.position);
        EXPECT_EQ(got.orientation, want.orientation);
        EXPECT_EQ(got.acceleration, want.acceleration);
        EXPECT_EQ(got.targetPosition, want.targetPosition);
        EXPECT_FLOAT_EQ(got.status, want.status);
        if (want.present[PsnField_Speed]) EXPECT_EQ(got.speed, want.speed);
        else EXPECT_EQ(got.speed, glm::vec3(0.0f));
        EXPECT_EQ(got.timestamp, want.present[PsnField_Timestamp] ? want.timestamp : 0u);
    }
}

TEST(PsnCodec, ManyTrackersSplitIntoPacketsOfAtMost1472BytesAndReassemble)
{
    PsnEncoder encoder("Big rig");
    PsnTrackerTable table;
    for (uint16_t id = 0; id < 60; ++id) table[id] = MakeTracker(id, std::string(200, char('a' + id % 26)), id);
    const std::vector<std::string> data = encoder.EncodeData(table, 5);
    const std::vector<std::string> info = encoder.EncodeInfo(table, 5);
    ASSERT_GT(data.size(), 1u);
    ASSERT_GT(info.size(), 1u);
    for (const std::string& p : data) EXPECT_LE(p.size(), kMaxPacketBytes);
    for (const std::string& p : info) EXPECT_LE(p.size(), kMaxPacketBytes);

    PsnDecoder decoder;
    for (const std::string& p : info) EXPECT_EQ(decoder.Decode(Bytes(p), p.size()), PsnDecoder::Result_Info);
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        EXPECT_EQ(decoder.Decode(Bytes(data[i]), data[i].size()), PsnDecoder::Result_DataPartial);
    ASSERT_EQ(decoder.Decode(Bytes(data.back()), data.back().size()), PsnDecoder::Result_DataComplete);
    ASSERT_EQ(decoder.LatestFrame().trackers.size(), 60u);
    EXPECT_EQ(decoder.LatestFrame().trackers.at(59).name, table[59].name);
    EXPECT_EQ(decoder.LatestFrame().trackers.at(59).position, table[59].position);
}

// Each info frame is the source's whole list of trackers: the names kept are those of the
// latest complete one, so a sender that announces new ids frame after frame makes the reader
// keep one frame's names, not every name it ever sent.
TEST(PsnCodec, TheNamesKeptAreThoseOfTheLatestInfoFrame)
{
    PsnEncoder encoder("Stray");
    PsnDecoder decoder;
    constexpr uint16_t kPerFrame = 300;
    for (uint16_t frame = 0; frame < 40; ++frame)
    {
        PsnTrackerTable table;
        for (uint16_t i = 0; i < kPerFrame; ++i)
        {
            const uint16_t id = uint16_t(frame * kPerFrame + i);
            table[id] = MakeTracker(id, std::string(200, char('a' + frame % 26)), 0.0f);
        }
        const std::vector<std::string> info = encoder.EncodeInfo(table, frame);
        ASSERT_GT(info.size(), 1u);
        for (const std::string& p : info) ASSERT_EQ(decoder.Decode(Bytes(p), p.size()), PsnDecoder::Result_Info);
        ASSERT_LE(decoder.TrackerNameCount(), std::size_t(kPerFrame)) << "after info frame " << frame;
    }
    EXPECT_EQ(decoder.TrackerNameCount(), std::size_t(kPerFrame));

    // A data frame: a tracker of the latest info keeps its name, one announced only before
    // has none.
    PsnTrackerTable data;
    const uint16_t latest = uint16_t(39 * kPerFrame + 5);
    data[5] = MakeTracker(5, "", 0.0f);
    data[latest] = MakeTracker(latest, "", 0.0f);
    const std::vector<std::string> packets = encoder.EncodeData(data, 99);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(decoder.Decode(Bytes(packets[0]), packets[0].size()), PsnDecoder::Result_DataComplete);
    EXPECT_EQ(decoder.LatestFrame().trackers.at(latest).name, std::string(200, char('a' + 39 % 26)));
    EXPECT_EQ(decoder.LatestFrame().trackers.at(5).name, "");
}

// An info frame split over packets is taken when its last packet is in: until then the
// names of the frame before stay, so no data frame sees a list cut in half.
TEST(PsnCodec, ASplitInfoFrameReplacesTheNamesWhenItIsWhole)
{
    PsnEncoder encoder("Rig");
    PsnDecoder decoder;
    PsnTrackerTable first;
    first[1] = MakeTracker(1, "one", 0.0f);
    const std::vector<std::string> small = encoder.EncodeInfo(first, 1);
    ASSERT_EQ(small.size(), 1u);
    ASSERT_EQ(decoder.Decode(Bytes(small[0]), small[0].size()), PsnDecoder::Result_Info);
    EXPECT_EQ(decoder.TrackerNameCount(), 1u);

    PsnTrackerTable second;
    for (uint16_t id = 0; id < 60; ++id) second[id] = MakeTracker(id, std::string(200, 'x'), 0.0f);
    const std::vector<std::string> big = encoder.EncodeInfo(second, 2);
    ASSERT_GT(big.size(), 2u);
    for (std::size_t i = 0; i + 1 < big.size(); ++i)
    {
        ASSERT_EQ(decoder.Decode(Bytes(big[i]), big[i].size()), PsnDecoder::Result_Info);
        EXPECT_EQ(decoder.TrackerNameCount(), 1u) << "packet " << i;
    }
    ASSERT_EQ(decoder.Decode(Bytes(big.back()), big.back().size()), PsnDecoder::Result_Info);
    EXPECT_EQ(decoder.TrackerNameCount(), 60u);
}

TEST(PsnCodec, FrameIdsCountPerEncoderAndWrap)
{
    PsnEncoder encoder("x");
    PsnTrackerTable table{{0, MakeTracker(0, "t", 0.0f)}};
    PsnDecoder decoder;
    for (int i = 0; i < 300; ++i)
    {
        const std::string p = encoder.EncodeData(table, i)[0];
        ASSERT_EQ(decoder.Decode(Bytes(p), p.size()), PsnDecoder::Result_DataComplete);
        EXPECT_EQ(decoder.LatestFrame().frameId, uint8_t(i));
    }
}

// Each case damages one length or byte of a good data packet; the reader must reject the
// datagram and keep the frame it had.
TEST(PsnCodec, LyingChunkLengthsAreRejectedWholeAndKeepTheLastFrame)
{
    PsnEncoder encoder("rig");
    PsnTrackerTable table{{4, MakeTracker(4, "a", 1.0f)}};
    const std::string good = encoder.EncodeData(table, 1)[0];
    PsnDecoder decoder;
    ASSERT_EQ(decoder.Decode(Bytes(good), good.size()), PsnDecoder::Result_DataComplete);
    const glm::vec3 kept = decoder.LatestFrame().trackers.at(4).position;

    // Offsets: root at 0, header chunk at 4, tracker list at 20, tracker at 24, position at 28.
    struct Case
    {
        const char* what;
        std::size_t at;
        int lengthDelta;  // added to the chunk's length field
    };
    const Case cases[] = {
        {"root longer than the datagram", 0, 1},
        {"root far longer", 0, 30000},
        {"header longer than the root", 4, 200},
        {"header one short", 4, -1},
        {"tracker list past its parent", 20, 4},
        {"tracker past its list", 24, 1},
        {"position one short", 28, -1},
        {"position past the tracker", 28, 8},
    };
    for (const Case& c : cases)
    {
        std::string bad = good;
        const uint32_t word = Word(bad, c.at);
        const int length = int((word >> 16) & 0x7FFF) + c.lengthDelta;
        PutWord(bad, c.at, (word & 0x8000FFFFu) | (uint32_t(length & 0x7FFF) << 16));
        EXPECT_EQ(decoder.Decode(Bytes(bad), bad.size()), PsnDecoder::Result_Rejected) << c.what;
        EXPECT_EQ(decoder.LatestFrame().trackers.at(4).position, kept) << c.what;
    }
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(decoder.Decode(Bytes(good), cut), PsnDecoder::Result_Rejected) << "cut at " << cut;
    const std::string other = std::string("\x55\x68\x00\x80", 4);  // unknown packet id
    EXPECT_EQ(decoder.Decode(Bytes(other), other.size()), PsnDecoder::Result_Rejected);
    EXPECT_EQ(decoder.Decode(nullptr, 10), PsnDecoder::Result_Rejected);
}

TEST(PsnCodec, UnknownFieldsOfLaterVersionsAreSkipped)
{
    PsnEncoder encoder("rig");
    PsnTrackerTable table{{1, MakeTracker(1, "a", 2.0f)}};
    std::string p = encoder.EncodeData(table, 1)[0];
    // Append a field with id 40 and 3 bytes of data to the tracker, growing every parent.
    const std::string extra = std::string("\x28\x00\x03\x00" "abc", 7);
    p += extra;
    for (std::size_t at : {std::size_t(0), std::size_t(20), std::size_t(24)})
    {
        const uint32_t word = Word(p, at);
        PutWord(p, at, word + (uint32_t(extra.size()) << 16));
    }
    PsnDecoder decoder;
    ASSERT_EQ(decoder.Decode(Bytes(p), p.size()), PsnDecoder::Result_DataComplete);
    EXPECT_EQ(decoder.LatestFrame().trackers.at(1).position, table[1].position);
}

// Hostile input in the normal run: mutated good packets and random bytes must never read out
// of bounds (run under ASan/UBSan to see it) and never produce a frame from a rejected packet.
TEST(PsnCodec, FuzzedDatagramsNeverCrashTheReader)
{
    PsnEncoder encoder("fuzz rig");
    PsnTrackerTable table;
    for (uint16_t id = 0; id < 5; ++id) table[id] = MakeTracker(id, "t" + std::to_string(id), id);
    const std::vector<std::string> seeds = {encoder.EncodeData(table, 9)[0], encoder.EncodeInfo(table, 9)[0]};
    std::mt19937 random(35);
    PsnDecoder decoder;
    int accepted = 0;
    for (int round = 0; round < 40000; ++round)
    {
        std::string p = seeds[round % 2];
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 4)
            {
            case 0: p[random() % p.size()] = char(random()); break;
            case 1: p.resize(random() % (p.size() + 1)); break;
            case 2: p.insert(random() % (p.size() + 1), 1, char(random())); break;
            default: p[(random() % (p.size() / 4 + 1)) * 4 % std::max<std::size_t>(p.size(), 1)] ^= char(0x80); break;
            }
            if (p.empty()) break;
        }
        if (round % 10 == 0)
        {
            p.resize(random() % 1600);
            for (char& c : p) c = char(random());
        }
        std::vector<uint8_t> copy(p.begin(), p.end());  // exact-size buffer so ASan sees overreads
        if (decoder.Decode(copy.data(), copy.size()) != PsnDecoder::Result_Rejected) ++accepted;
    }
    EXPECT_GT(accepted, 0);
}
}  // namespace
