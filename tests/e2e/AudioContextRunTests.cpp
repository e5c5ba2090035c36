// The built program opens its process audio context at start-up and names the output it got:
// a PortAudio device when one opens, the clocked null output otherwise ("-ASIO" or not).
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(AudioContextRun, StartUpLogsWhichAudioOutputOpened)
{
    for (bool asio : {false, true})
    {
        vxtest::ProgramRun run;
        std::vector<std::string> args{"-headless", "-frames", "10"};
        if (asio) args.push_back("-ASIO");
        ASSERT_TRUE(run.Run(args, 120s)) << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        const std::string log = run.LatestLog();
        const bool device = log.find("Audio context: PortAudio") != std::string::npos;
        if (device)
        {
            EXPECT_NE(log.find("Audio output: PortAudio: "), std::string::npos) << log;
        }
        else
        {
            EXPECT_NE(log.find("Audio context: null output (no output device: "), std::string::npos) << log;
            EXPECT_NE(log.find("Audio output: Null output at 48000 Hz, 512 frames per block, 2 channels"), std::string::npos)
                << log;
        }
        EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    }
}
