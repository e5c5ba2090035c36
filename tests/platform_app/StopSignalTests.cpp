// Stop signals reach the application through the run loop: the handler only takes a note, the
// loop hands it to stopSignal on the main thread before the next frame, and a second signal
// ends the process at once. Each case runs in a child process of its own, since the handlers
// are process-wide.
#include "platform_app/AppBase.h"
#include "platform_app/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

using namespace vxapp;

namespace
{
class StoppedApp : public AppBase
{
public:
    void update() override { ++updates; }
    void stopSignal(int signalNumber) override
    {
        ++calls;
        received = signalNumber;
        onMainThread = std::this_thread::get_id() == mainThread;
        updatesBefore = updates;
        AppBase::stopSignal(signalNumber);  // the default quits
    }
    std::thread::id mainThread = std::this_thread::get_id();
    int updates = 0, calls = 0, received = 0, updatesBefore = -1;
    bool onMainThread = false;
};

// 0 when the signal given before the run reached stopSignal once, on the main thread, before
// the first frame's update, and the default ended the loop in that frame.
int RunWithSignalRaisedBeforeTheLoop(int signalNumber)
{
    AppBase::InstallStopSignalHandlers();
    std::raise(signalNumber);  // the process goes on: only a note was taken
    ManualClock clock;
    AppSettings settings;
    settings.headless = true;
    settings.clock = &clock;
    settings.exitAfterFrames = 100;
    settings.mainWindow.width = 32;
    settings.mainWindow.height = 32;
    StoppedApp app;
    if (app.run(settings) != 0) return 10;
    if (app.calls != 1) return 11;
    if (app.received != signalNumber) return 12;
    if (!app.onMainThread) return 13;
    if (app.updatesBefore != 0) return 14;
    if (app.updates != 1) return 15;
    return 0;
}
}

class StopSignalDelivery : public ::testing::TestWithParam<int>
{
};

TEST_P(StopSignalDelivery, ReachesTheApplicationBetweenFramesAndQuits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signalNumber = GetParam();
    EXPECT_EXIT(std::_Exit(RunWithSignalRaisedBeforeTheLoop(signalNumber)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalDelivery, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST(StopSignal, SecondSignalEndsTheProcessByThatSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppBase::InstallStopSignalHandlers();
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::_Exit(0);  // not reached
        },
        ::testing::KilledBySignal(SIGINT), "");
}
