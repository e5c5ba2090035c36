// SYNC frames as bytes: the exact wire layout, what a reader refuses, how a stream is cut into
// frames after garbage and across reads, and the follower's pause.
#include "cluster/VorsyncFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vorsync;

namespace
{
std::vector<uint8_t> FrameTestBytes(const SyncFrame& frame)
{
    std::vector<uint8_t> out(frame.SerializedSize());
    out.resize(frame.Serialize(out.data(), out.size()));
    return out;
}

SyncEntry FrameTestEntry(uint32_t id, uint8_t seconds, uint8_t state)
{
    SyncEntry e;
    e.objectId = id;
    e.hours = 1;
    e.minutes = 2;
    e.seconds = seconds;
    e.frames = 4;
    e.rateNumerator = 2997;
    e.rateDenominator = 100;
    e.nonNegative = 1;
    e.state = state;
    e.sessionCounter = 9;
    return e;
}
}  // namespace

TEST(VorsyncFrame, ControlFrameIsTheHeaderAlone)
{
    SyncFrame frame;
    frame.type = SyncFrame_Busy;
    frame.frameNumber = 0x01020304;
    uint8_t buffer[kHeaderSize];
    ASSERT_EQ(frame.Serialize(buffer, sizeof buffer), 14u);
    const std::vector<uint8_t> expected = {'S', 'Y', 'N', 'C', 1, 7, 1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 14), expected);
    // Too small a buffer: nothing written.
    EXPECT_EQ(frame.Serialize(buffer, 13), 0u);
}

TEST(VorsyncFrame, StateFrameCarriesItsEntriesBigEndianAndReadsBack)
{
    SyncFrame frame;
    frame.type = SyncFrame_State;
    frame.frameNumber = 70000;
    frame.timelineEntries = {FrameTestEntry(0x0A0B0C0D, 5, 9), FrameTestEntry(7, 6, 1)};
    frame.freeRunEntries = {FrameTestEntry(300, 7, 2)};
    const std::vector<uint8_t> bytes = FrameTestBytes(frame);
    ASSERT_EQ(bytes.size(), 59u);
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 2);
    EXPECT_EQ(bytes[13], 1);
    // The first entry's id and rate in network order.
    EXPECT_EQ(bytes[14], 0x0A);
    EXPECT_EQ(bytes[17], 0x0D);
    EXPECT_EQ(bytes[22], 2997 >> 8);
    EXPECT_EQ(bytes[23], 2997 & 0xFF);
    EXPECT_EQ(bytes[28], 9);

    SyncFrame back;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(back.frameNumber, 70000u);
    EXPECT_EQ(back.type, SyncFrame_State);
    EXPECT_EQ(back.timelineCount, 2);
    EXPECT_EQ(back.freeRunCount, 1);
    EXPECT_EQ(back.timelineEntries, frame.timelineEntries);
    EXPECT_EQ(back.freeRunEntries, frame.freeRunEntries);
}

TEST(VorsyncFrame, ReaderRefusesShortForeignAndOverAnnouncedFrames)
{
    SyncFrame one;
    one.type = SyncFrame_State;
    one.frameNumber = 5;
    one.timelineEntries = {FrameTestEntry(1, 1, 1)};
    const std::vector<uint8_t> good = FrameTestBytes(one);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"13 bytes beginning with SYNC", std::vector<uint8_t>(good.begin(), good.begin() + 13), false});
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'X';
    cases.push_back({"another magic", foreign, false});
    std::vector<uint8_t> overAnnounced = good;
    overAnnounced[13] = 1;  // one free-run entry more than the bytes hold
    cases.push_back({"counts announce more than the bytes", overAnnounced, false});
    std::vector<uint8_t> version7 = good;
    version7[4] = 7;
    cases.push_back({"version 7", version7, true});
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after the frame", trailing, true});

    for (const Case& c : cases)
    {
        SyncFrame frame;
        frame.frameNumber = 77;
        EXPECT_EQ(frame.Parse(c.bytes.data(), c.bytes.size()), c.accepted) << c.what;
        if (c.accepted) EXPECT_EQ(frame.timelineEntries, one.timelineEntries) << c.what;
        else EXPECT_EQ(frame.frameNumber, 77u) << c.what << ": a refused frame changes nothing";
    }
}

TEST(VorsyncFrame, StreamCutterResyncsAfterGarbageAndWaitsForSplitFrames)
{
    SyncFrame state;
    state.type = SyncFrame_State;
    state.frameNumber = 41;
    state.timelineEntries = {FrameTestEntry(3, 3, 3)};
    const std::vector<uint8_t> frame = FrameTestBytes(state);

    SyncStreamCutter cutter;
    std::vector<SyncFrame> out;
    std::vector<uint8_t> stream = {0xFF, 'S', 'Y'};
    stream.insert(stream.end(), frame.begin(), frame.end());
    cutter.Feed(stream.data(), stream.size(), out);
    ASSERT_EQ(out.size(), 1u) << "three stray bytes, then exactly the frame";
    EXPECT_EQ(out[0].frameNumber, 41u);
    EXPECT_EQ(cutter.Buffered(), 0u);

    // Split over two reads: nothing after the first, the frame after the second.
    out.clear();
    cutter.Feed(frame.data(), 20, out);
    EXPECT_TRUE(out.empty());
    cutter.Feed(frame.data() + 20, frame.size() - 20, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].timelineEntries, state.timelineEntries);

    // A header announcing more than the largest frame is garbage: the cutter does not wait
    // for megabytes, and finds the next real frame.
    out.clear();
    std::vector<uint8_t> huge = {'S', 'Y', 'N', 'C', 1, 3, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    huge.insert(huge.end(), frame.begin(), frame.end());
    cutter.Feed(huge.data(), huge.size(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frameNumber, 41u);
    EXPECT_LT(cutter.Buffered(), kHeaderSize);
}

// A follower waits one SyncGrace of frames between looks at its stop request; never 0 ms,
// which would spin a raised-priority thread, and never a division by zero.
TEST(VorsyncFrame, FollowerPeriodIsAtLeastOneMillisecond)
{
    struct Case
    {
        int32_t numerator, denominator, grace;
        int64_t period;
    };
    const Case cases[] = {
        {60, 1, 3, 50}, {25, 1, 3, 120}, {2997, 100, 3, 100}, {60, 1, 0, 1}, {0, 0, 3, 50}, {5000, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowerPeriodMs(c.numerator, c.denominator, c.grace), c.period)
            << c.numerator << "/" << c.denominator << " grace " << c.grace;
}

// Timelines and free-running nodes set their entries' times by one rule: the low 8 bits of each
// timecode field and the low 16 bits of each rate field.
TEST(VorsyncFrame, AnEntrysTimeKeepsTheLowBitsOfEachField)
{
    vorsync::SyncEntry e;
    vorsync::SetEntryTime(e, 300, 59, 58, 257, 70000, 1001);
    EXPECT_EQ(e.hours, 44);
    EXPECT_EQ(e.minutes, 59);
    EXPECT_EQ(e.seconds, 58);
    EXPECT_EQ(e.frames, 1);
    EXPECT_EQ(e.rateNumerator, 70000 & 0xFFFF);
    EXPECT_EQ(e.rateDenominator, 1001);
}
