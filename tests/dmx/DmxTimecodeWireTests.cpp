// ArtTimeCode's fields from a timeline's timecode: within the Type's range at any project rate,
// and SMPTE drop-frame labels for the NTSC rates, checked against libltc over a whole day.
#include "dmx/DmxWire.h"

#include <gtest/gtest.h>
#include <ltc.h>

#include <cmath>
#include <vector>

using namespace vxdmx;

// Every frame count of a day and past its end: the drop-frame label is the one libltc reaches
// by counting up from 00:00:00;00, and the day wraps where libltc's does.
TEST(DmxWire, DropFrameLabelsAreLibltcsForEveryFrameOfADay)
{
    LTCFrame frame;
    ltc_frame_reset(&frame);
    frame.dfbit = 1;
    const int64_t day = 2589408;
    int mismatches = 0;
    for (int64_t n = 0; n < day + 2000 && mismatches < 5; ++n)
    {
        SMPTETimecode expected{};
        ltc_frame_to_time(&expected, &frame, 0);
        const ArtTimeCodeFields got = DropFrameLabel(n);
        const std::vector<int> sent{got.hours, got.minutes, got.seconds, got.frames};
        const std::vector<int> label{expected.hours, expected.mins, expected.secs, expected.frame};
        if (sent != label)
        {
            ++mismatches;
            ADD_FAILURE() << "frame " << n << ": " << ::testing::PrintToString(sent) << ", libltc "
                          << ::testing::PrintToString(label);
        }
        EXPECT_EQ(got.type, kArtTimeCodeDropFrame);
        ltc_frame_increment(&frame, 30, LTC_TV_525_60, 0);
    }
}

// Every label of a timeline's second at each rate becomes fields of its Type's range: the
// frames by their fraction of the second, never decreasing within it; drop-frame never sends a
// label that drop-frame leaves out; hours run on a 24-hour clock.
TEST(DmxWire, ArtTimeCodeOfATimelineStaysWithinItsTypeAtEveryRate)
{
    struct Case
    {
        double rate;
        uint8_t type;
    };
    const Case cases[] = {{24000.0 / 1001.0, kArtTimeCodeFilm}, {24, kArtTimeCodeFilm},
                          {25, kArtTimeCodeEbu},                {30000.0 / 1001.0, kArtTimeCodeDropFrame},
                          {30, kArtTimeCodeSmpte},              {48000.0 / 1001.0, kArtTimeCodeFilm},
                          {48, kArtTimeCodeFilm},               {50, kArtTimeCodeEbu},
                          {60000.0 / 1001.0, kArtTimeCodeDropFrame}, {60, kArtTimeCodeSmpte},
                          {100, kArtTimeCodeEbu},               {120000.0 / 1001.0, kArtTimeCodeDropFrame},
                          {120, kArtTimeCodeSmpte},             {15, kArtTimeCodeSmpte},
                          {12.5, kArtTimeCodeSmpte},            {1000, kArtTimeCodeEbu}};
    for (const Case& c : cases)
    {
        const int whole = int(std::round(c.rate));
        const int limit = c.type == kArtTimeCodeFilm ? 24 : c.type == kArtTimeCodeEbu ? 25 : 30;
        // The first second of a minute that drops labels, of one that does not, and one inside.
        for (const std::vector<int64_t>& at : {std::vector<int64_t>{25, 1, 0}, std::vector<int64_t>{3, 10, 0},
                                               std::vector<int64_t>{0, 59, 59}})
        {
            int previous = -1;
            for (int f = 0; f < whole; ++f)
            {
                const ArtTimeCodeFields tc = ArtTimeCodeForTimeline(at[0], at[1], at[2], f, c.rate);
                ASSERT_EQ(tc.type, c.type) << c.rate;
                EXPECT_LT(int(tc.frames), limit) << c.rate << " frame " << f;
                EXPECT_LT(int(tc.seconds), 60) << c.rate;
                EXPECT_LT(int(tc.minutes), 60) << c.rate;
                EXPECT_LT(int(tc.hours), 24) << c.rate;
                if (c.type == kArtTimeCodeDropFrame)
                {
                    EXPECT_FALSE(tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0)
                        << c.rate << ": a dropped label at " << int(tc.minutes) << ":00;" << int(tc.frames);
                    continue;
                }
                EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds}),
                          (std::vector<int>{int(at[0] % 24), int(at[1]), int(at[2])}))
                    << c.rate;
                EXPECT_EQ(int(tc.frames), f * limit / whole) << c.rate << " frame " << f;
                EXPECT_GE(int(tc.frames), previous) << c.rate;
                previous = tc.frames;
            }
        }
    }
}
