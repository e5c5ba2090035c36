// MIDI timecode: quarter frames out and back, the rate codes and their fractions.
#include "devices/midi/MtcCodec.h"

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

TEST(MtcCodec, EightPiecesAssembleTheTimecode)
{
    // 01:02:03:04 at 25 fps: pieces 4, 0, 3, 0, 2, 0, 1, 2
    const uint8_t pieces[] = {0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x72};
    MtcQuarterFrameAssembler assembler;
    MtcTimecode tc;
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(assembler.Push(pieces[i], tc));
    ASSERT_TRUE(assembler.Push(pieces[7], tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    EXPECT_EQ(tc.seconds, 3);
    EXPECT_EQ(tc.frames, 4);
    EXPECT_EQ(tc.rateCode, 1);
}

TEST(MtcCodec, SentBurstsAssembleBackForEveryRate)
{
    const MtcTimecode cases[] = {{0, 0, 0, 0, 0}, {23, 59, 59, 23, 0}, {10, 20, 30, 15, 3},
                                 {17, 5, 45, 24, 1}, {12, 34, 56, 29, 2}};
    for (const MtcTimecode& c : cases)
    {
        MtcQuarterFrameAssembler assembler;
        MtcTimecode got;
        bool complete = false;
        for (uint8_t b : MtcQuarterFrameBytes(c.hours, c.minutes, c.seconds, c.frames, c.rateCode))
            complete = assembler.Push(b, got);
        ASSERT_TRUE(complete);
        EXPECT_EQ(got.hours, c.hours);
        EXPECT_EQ(got.minutes, c.minutes);
        EXPECT_EQ(got.seconds, c.seconds);
        EXPECT_EQ(got.frames, c.frames);
        EXPECT_EQ(got.rateCode, c.rateCode);
    }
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
