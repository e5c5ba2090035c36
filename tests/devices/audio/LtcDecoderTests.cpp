// The LTC decoder node on WAV files written by libltc's encoder (vx_ltc_wav) and shaped by sox,
// and its jump filter and rate detection on decoded timecodes.
#include "TestAudioLayer.h"

#include "devices/audio/LTCDecoderNode.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Tc
{
    int h, m, s, f;
    bool operator==(const Tc&) const = default;
};

std::string Text(const Tc& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", t.h, t.m, t.s, t.f);
    return b;
}

// The timecode one frame after t at a whole rate; drop-frame skips frames 0 and 1 at every
// minute but the tenth.
Tc Next(Tc t, int rate, bool dropFrame)
{
    if (++t.f < rate) return t;
    t.f = 0;
    if (++t.s == 60)
    {
        t.s = 0;
        if (++t.m == 60)
        {
            t.m = 0;
            ++t.h;
        }
        if (dropFrame && t.m % 10 != 0) t.f = 2;
    }
    return t;
}

// Every distinct reading the decoder published while the sound was fed in blocks of 480 (more
// often than any LTC rate gives frames).
std::vector<Tc> DecodeInBlocks(const vxaudio::Buffer& sound, float scale = 1.0f)
{
    auto decoder = std::make_shared<LTCDecoderNode>();
    std::vector<Tc> seen;
    std::vector<float> block;
    for (std::size_t at = 0; at < sound.Frames(); at += 480)
    {
        const std::size_t n = std::min<std::size_t>(480, sound.Frames() - at);
        block.assign(sound.Channel(0) + at, sound.Channel(0) + at + n);
        for (float& x : block) x *= scale;
        decoder->Decode(block.data(), n);
        const LTCDecoderReading r = decoder->Read();
        const Tc t{r.hours, r.minutes, r.seconds, r.frames};
        if (r.rate > 1 && (seen.empty() || !(seen.back() == t))) seen.push_back(t);
    }
    return seen;
}

class LtcWavTest : public ::testing::Test
{
protected:
    vxtest::TempFolder folder;
};
}

TEST(LtcSamples, FloatSamplesBecomeUnsignedBytesHeldOnTheirRails)
{
    struct Case
    {
        float x;
        int expected;
    };
    // Beyond full scale a sample stays at its rail: letting 1.01 wrap to 0 would turn the top
    // of an over-driven edge into the bottom.
    const Case cases[] = {{0.0f, 128},  {1.0f, 255},  {-1.0f, 1},    {0.5f, 191},
                          {1.01f, 255}, {3.0f, 255},  {-1.5f, 0},    {-3.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 128},
                          {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases) EXPECT_EQ(LTCSampleFromFloat(c.x), c.expected) << c.x;
}

TEST_F(LtcWavTest, TimecodeAtEveryRateIsDecodedFrameByFrameThroughGainAndNoise)
{
    struct Rate
    {
        const char* fps;
        uint32_t detected;
        int whole;
        bool dropFrame;
    };
    const Rate rates[] = {{"24", 24, 24, false}, {"25", 25, 25, false}, {"29.97", 30, 30, true}, {"30", 30, 30, false}};
    struct Shape
    {
        const char* name;
        const char* effects;
        const char* noise;
    };
    const Shape shapes[] = {
        {"clean", "", ""},
        {"quiet (-26 dB)", "gain -26", ""},
        {"loud noise", "", "0.15"},
        {"quiet and noisy", "gain -12", "0.05"},
    };
    for (const Rate& rate : rates)
        for (const Shape& shape : shapes)
        {
            SCOPED_TRACE(std::string(rate.fps) + " fps, " + shape.name);
            const auto file = audiotest::MakeLtcWav(folder.Path(), rate.fps, "01:02:03:00", 2.0, shape.effects, shape.noise);
            const auto sound = audiotest::LoadSound(file);
            ASSERT_TRUE(sound);
            const std::vector<Tc> seen = DecodeInBlocks(*sound);
            // About one decoded frame per LTC frame of the two seconds (the first two carry the
            // rate detection's start), each one frame after the one before.
            ASSERT_GE(seen.size(), static_cast<std::size_t>(rate.whole * 2 - 6));
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_EQ(Text(seen[i]), Text(Next(seen[i - 1], rate.whole, rate.dropFrame))) << i;
            EXPECT_EQ(Text(seen.back()).substr(0, 8), "01:02:04");
            auto decoder = std::make_shared<LTCDecoderNode>();
            decoder->Decode(sound->Channel(0), sound->Frames());
            EXPECT_EQ(decoder->Read().rate, rate.detected);
            EXPECT_EQ(decoder->Read().rateDenominator, 1u);
        }
}

TEST_F(LtcWavTest, DropFrameTimecodeSkipsTheFirstTwoFramesOfAMinuteButNotOfTheTenth)
{
    struct Case
    {
        const char* start;
        Tc before, after;
    };
    const Case cases[] = {{"00:00:59:20", {0, 0, 59, 29}, {0, 1, 0, 2}}, {"00:09:59:20", {0, 9, 59, 29}, {0, 10, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        const auto sound = audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "29.97", c.start, 1.0));
        ASSERT_TRUE(sound);
        const std::vector<Tc> seen = DecodeInBlocks(*sound);
        auto at = std::find(seen.begin(), seen.end(), c.before);
        ASSERT_NE(at, seen.end());
        ASSERT_NE(at + 1, seen.end());
        EXPECT_EQ(Text(*(at + 1)), Text(c.after));
    }
}

TEST_F(LtcWavTest, OverdrivenInputBeyondFullScaleIsStillDecoded)
{
    const auto sound = audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "10:00:00:00", 1.0));
    ASSERT_TRUE(sound);
    const std::vector<Tc> seen = DecodeInBlocks(*sound, 1.42f);
    ASSERT_GE(seen.size(), 18u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(Text(seen[i]), Text(Next(seen[i - 1], 25, false)));
}

TEST(LtcDecoderFilter, SteadyRateIsTheHighestFrameNumberPlusOne)
{
    LTCDecoderNode decoder;
    EXPECT_EQ(decoder.Read().rate, 1u);
    for (int f = 0; f < 24; ++f) decoder.AcceptDecoded(0, 0, 1, f);
    EXPECT_EQ(decoder.Read().rate, 24u);
    decoder.AcceptDecoded(0, 0, 1, 24);
    EXPECT_EQ(decoder.Read().rate, 25u);
    for (int f = 0; f < 25; ++f) decoder.AcceptDecoded(0, 0, 2, f);
    EXPECT_EQ(decoder.Read().rate, 25u);
}

TEST(LtcDecoderFilter, ASlowerSourceKeepsTheOldRateForFiftyFramesThenClimbsBack)
{
    LTCDecoderNode decoder;
    for (int f = 0; f < 30; ++f) decoder.AcceptDecoded(0, 0, 0, f);
    ASSERT_EQ(decoder.Read().rate, 30u);
    // 25 fps from here: frame numbers 0..24 stay below 29.
    int fed = 0;
    for (int s = 1; s < 3; ++s)
        for (int f = 0; f < 25 && fed < 50; ++f, ++fed) decoder.AcceptDecoded(0, 0, s, f);
    EXPECT_EQ(decoder.Read().rate, 30u);  // the fiftieth forgot the highest frame number
    decoder.AcceptDecoded(0, 0, 3, 0);
    EXPECT_EQ(decoder.Read().rate, 30u);
    decoder.AcceptDecoded(0, 0, 3, 1);
    EXPECT_EQ(decoder.Read().rate, 2u);  // restarts from the next number above 0
    for (int f = 2; f < 25; ++f) decoder.AcceptDecoded(0, 0, 3, f);
    EXPECT_EQ(decoder.Read().rate, 25u);
}

TEST(LtcDecoderFilter, JumpsOfMinutesAndHoursAreHeldBackUntilTheyPersist)
{
    struct Step
    {
        Tc in, shown;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a single misread minute shows the old minutes",
         {{{0, 5, 10, 3}, {0, 5, 10, 3}}, {{0, 9, 10, 4}, {0, 5, 10, 4}}, {{0, 5, 10, 5}, {0, 5, 10, 5}}}},
        {"a jump of minutes is accepted on its fourth frame",
         {{{0, 9, 10, 4}, {0, 5, 10, 4}},
          {{0, 9, 10, 5}, {0, 5, 10, 5}},
          {{0, 9, 10, 6}, {0, 5, 10, 6}},
          {{0, 9, 10, 7}, {0, 9, 10, 7}},
          {{0, 9, 10, 8}, {0, 9, 10, 8}}}},
        {"a rollover of hours passes at once", {{{1, 0, 0, 0}, {1, 0, 0, 0}}}},
        {"a change of hours with seconds is a jump", {{{3, 0, 10, 0}, {0, 5, 10, 0}}}},
        {"seconds never count", {{{0, 5, 40, 0}, {0, 5, 40, 0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LTCDecoderNode decoder;
        // A 25 fps stream up to 00:05:10:02 arms the filter (highest frame number 24).
        for (int f = 0; f < 25; ++f) decoder.AcceptDecoded(0, 5, 9, f);
        for (int f = 0; f < 3; ++f) decoder.AcceptDecoded(0, 5, 10, f);
        for (const Step& step : c.steps)
        {
            decoder.AcceptDecoded(step.in.h, step.in.m, step.in.s, step.in.f);
            const LTCDecoderReading r = decoder.Read();
            EXPECT_EQ(Text({r.hours, r.minutes, r.seconds, r.frames}), Text(step.shown)) << Text(step.in);
        }
    }
}

TEST(LtcDecoderFilter, TheThresholdFollowsTheDevicesSetting)
{
    LTCDecoderNode decoder;
    decoder.SetThreshold(0);
    for (int f = 0; f < 25; ++f) decoder.AcceptDecoded(0, 5, 9, f);
    decoder.AcceptDecoded(0, 7, 9, 0);  // seconds non-zero: a jump, accepted at once at 0
    EXPECT_EQ(decoder.Read().minutes, 7);
}
