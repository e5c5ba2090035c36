// The WebUI's rate-limited log of refused and dropped clients, on a clock that moves only when
// told: a window's lines one by one, the rest counted and said once the window has passed.
#include "remote/web/ClientRefusalLog.h"

#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ClientRefusalLog, AWindowsLinesThenACount)
{
    vxtest::LogCapture log;
    SteppedClock clock;
    {
        ClientRefusalLog refusals(clock);
        for (int i = 0; i < 25; ++i) refusals.Note(LogLevel_Warning, "Refused client " + std::to_string(i));
        EXPECT_EQ(vxtest::CountOf(log.Text(), "Refused client"), ClientRefusalLog::kLinesPerWindow);
        EXPECT_TRUE(log.Contains("Refused client 9")) << log.Text();
        EXPECT_FALSE(log.Contains("Refused client 10")) << log.Text();

        // Not yet: the window is still open.
        clock.Advance(ClientRefusalLog::kWindow - 1ms);
        EXPECT_FALSE(refusals.Flush());
        EXPECT_FALSE(refusals.Note(LogLevel_Warning, "Refused client 25"));
        clock.Advance(1ms);
        EXPECT_TRUE(refusals.Flush());
        EXPECT_TRUE(log.Contains("16 more clients were refused or dropped within 10 s; only the first 10 were logged"))
            << log.Text();
        EXPECT_FALSE(refusals.Flush()) << "said once";

        // A new window: lines again, and what it holds back is said when the log goes.
        log.Reset();
        for (int i = 0; i < 12; ++i) refusals.Note(LogLevel_Info, "Dropped client " + std::to_string(i));
        EXPECT_EQ(vxtest::CountOf(log.Text(), "Dropped client"), ClientRefusalLog::kLinesPerWindow);
    }
    EXPECT_TRUE(log.Contains("2 more clients were refused or dropped")) << log.Text();
}

// A quiet window says nothing more; the next line after a pause is logged at once.
TEST(ClientRefusalLog, FewLinesAreAllLogged)
{
    vxtest::LogCapture log;
    SteppedClock clock;
    ClientRefusalLog refusals(clock);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(refusals.Note(LogLevel_Warning, "Refused client " + std::to_string(i)));
        clock.Advance(20s);
        EXPECT_FALSE(refusals.Flush());
    }
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Refused client"), 3u);
    EXPECT_FALSE(log.Contains("more clients")) << log.Text();
}
