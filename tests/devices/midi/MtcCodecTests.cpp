// MIDI timecode: quarter frames out and back, the rate codes and their fractions.
#include "devices/midi/MtcCodec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(MtcCodec, BurstOfTenTwentyThirtyFifteenAtThirty)
{
    const auto bytes = MtcQuarterFrameBytes(10, 20, 30, 15, 3);
    const std::array<uint8_t, 8> expected = {0x0F, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x6A, 0x76};
    EXPECT_EQ(bytes, expected);
}

TEST(MtcCodec, PieceSevenCarriesRateAndTopHourBit)
{
    struct Case
    {
        int32_t hours, rate;
        uint8_t piece7;
    } cases[] = {
        {10, 2, 0x74}, {16, 0, 0x71}, {23, 1, 0x73}, {15, 3, 0x76}, {23, 3, 0x77},
        // stored rates outside 0..3 are kept there, so the piece number stays 7
        {1, 7, 0x76}, {1, -2, 0x70},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hours * 100 + c.rate);
        EXPECT_EQ(MtcQuarterFrameBytes(c.hours, 0, 0, 0, c.rate)[7], c.piece7);
    }
}

TEST(MtcCodec, EightPiecesAssembleTheTimecodeTwoFramesOn)
{
    // 01:02:03:04 at 25 fps: pieces 4, 0, 3, 0, 2, 0, 1, 2. The eight pieces took two frames to
    // come, so the time read is 01:02:03:06.
    const uint8_t pieces[] = {0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x72};
    MtcQuarterFrameAssembler assembler;
    MtcTimecode tc;
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(assembler.Push(pieces[i], tc));
    ASSERT_TRUE(assembler.Push(pieces[7], tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    EXPECT_EQ(tc.seconds, 3);
    EXPECT_EQ(tc.frames, 6);
    EXPECT_EQ(tc.rateCode, 1);
}

// The two frames carry into seconds, minutes and hours at each rate, wrap the day, and at 30
// drop-frame step over the frame numbers the minute's first second skips.
TEST(MtcCodec, CycleSentAtATimeReadsTwoFramesOnForEveryRate)
{
    struct Case
    {
        MtcTimecode sent;
        MtcTimecode read;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {0, 0, 0, 2, 0}},
        {{0, 0, 0, 23, 0}, {0, 0, 1, 1, 0}},
        {{23, 59, 59, 23, 0}, {0, 0, 0, 1, 0}},
        {{17, 5, 59, 24, 1}, {17, 6, 0, 1, 1}},
        {{10, 20, 30, 29, 3}, {10, 20, 31, 1, 3}},
        {{0, 0, 59, 28, 2}, {0, 1, 0, 2, 2}},
        {{0, 0, 59, 29, 2}, {0, 1, 0, 3, 2}},
        {{0, 9, 59, 28, 2}, {0, 10, 0, 0, 2}},
        {{12, 34, 56, 27, 2}, {12, 34, 56, 29, 2}},
    };
    for (const Case& c : cases)
    {
        const MtcTimecode& s = c.sent;
        SCOPED_TRACE(std::to_string(s.hours) + ":" + std::to_string(s.minutes) + ":" + std::to_string(s.seconds) +
                     ":" + std::to_string(s.frames) + " code " + std::to_string(s.rateCode));
        MtcQuarterFrameAssembler assembler;
        MtcTimecode got;
        bool complete = false;
        for (uint8_t b : MtcQuarterFrameBytes(s.hours, s.minutes, s.seconds, s.frames, s.rateCode))
            complete = assembler.Push(b, got);
        ASSERT_TRUE(complete);
        EXPECT_EQ((std::vector<int>{got.hours, got.minutes, got.seconds, got.frames, got.rateCode}),
                  (std::vector<int>{c.read.hours, c.read.minutes, c.read.seconds, c.read.frames, c.read.rateCode}));
    }
}

// A time is read only from eight pieces that came in order from piece 0: joined part way
// through a cycle, or with a piece lost, the eighth would complete a time that was never sent
// (the pieces kept from before with the ones just come).
TEST(MtcCodec, OnlyAWholeCycleFromPieceZeroCompletesATime)
{
    const auto sent = MtcQuarterFrameBytes(1, 2, 3, 4, MtcRate_25);
    const struct
    {
        const char* what;
        std::vector<int> pieces;
        bool complete;
    } cases[] = {
        {"a whole cycle", {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {"joined at piece 4", {4, 5, 6, 7}, false},
        {"piece 3 lost", {0, 1, 2, 4, 5, 6, 7}, false},
        {"a piece again", {0, 1, 2, 3, 3, 4, 5, 6, 7}, false},
        {"started again at piece 0", {4, 5, 0, 1, 2, 3, 4, 5, 6, 7}, true},
        {"joined part way, then a whole cycle", {6, 7, 0, 1, 2, 3, 4, 5, 6, 7}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MtcQuarterFrameAssembler assembler;
        MtcTimecode got;
        bool complete = false;
        for (int piece : c.pieces) complete = assembler.Push(sent[size_t(piece)], got);
        EXPECT_EQ(complete, c.complete);
        if (c.complete)
        {
            EXPECT_EQ((std::vector<int>{got.hours, got.minutes, got.seconds, got.frames}), (std::vector<int>{1, 2, 3, 6}));
        }
    }
}

TEST(MtcCodec, QuarterFrameSpacingIsAQuarterOfTheRatesFrame)
{
    EXPECT_DOUBLE_EQ(MtcQuarterFrameSeconds(0), 1.0 / 96.0);
    EXPECT_DOUBLE_EQ(MtcQuarterFrameSeconds(1), 1.0 / 100.0);
    EXPECT_DOUBLE_EQ(MtcQuarterFrameSeconds(2), 1001.0 / 30000.0 / 4.0);
    EXPECT_DOUBLE_EQ(MtcQuarterFrameSeconds(3), 1.0 / 120.0);
}

TEST(MtcCodec, RateCodesAndTheirFractions)
{
    struct Case
    {
        int32_t code, numerator, denominator, frameNumbers;
    } cases[] = {{0, 24000, 1000, 24}, {1, 25000, 1000, 25}, {2, 30000, 1001, 30}, {3, 30000, 1000, 30}};
    for (const Case& c : cases)
    {
        int32_t n = 0, d = 0;
        ASSERT_TRUE(MtcRateFraction(c.code, n, d));
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
        EXPECT_EQ(MtcFrameNumbersPerSecond(c.code), c.frameNumbers);
    }
    int32_t n = 7, d = 9;
    EXPECT_FALSE(MtcRateFraction(-1, n, d));
    EXPECT_FALSE(MtcRateFraction(4, n, d));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(d, 9);
    EXPECT_DOUBLE_EQ(MtcRateFramesPerSecond(2), 29.97);
    EXPECT_DOUBLE_EQ(MtcRateFramesPerSecond(9), 30.0);
    EXPECT_EQ(ClampMtcRateIndex(9), 3);
    EXPECT_EQ(ClampMtcRateIndex(-9), 0);
}
