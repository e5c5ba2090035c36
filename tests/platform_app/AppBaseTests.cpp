// The run loop on the headless back end with a manual clock: hook order, -frames,
// screenshots, pacing, vertical-sync modes, close handling and the frame number.
#include "platform_app/AppBase.h"
#include "platform_app/Clock.h"
#include "platform_app/ColourDepthCheck.h"
#include "platform_app/FramePacer.h"
#include "platform_app/WindowBackend.h"
#include "core/util/ColourDepth.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

using namespace vxapp;

namespace
{
constexpr double kPeriod = 1.0 / 60.0;

class RecordingApp : public AppBase
{
public:
    std::vector<std::string> hooks;
    std::function<void(RecordingApp&)> onSetup, onUpdate;
    std::function<void(RecordingApp&, int)> onDraw;

    void setup() override
    {
        hooks.push_back("setup");
        if (onSetup)
            onSetup(*this);
    }
    void update() override
    {
        hooks.push_back("update");
        if (onUpdate)
            onUpdate(*this);
    }
    void draw(int index) override
    {
        hooks.push_back("draw:" + std::to_string(index));
        if (onDraw)
            onDraw(*this, index);
    }
    void postDraw() override { hooks.push_back("postDraw"); }
    void resize() override { hooks.push_back("resize"); }
    void shutdown() override { hooks.push_back("shutdown"); }
    void cleanup() override { hooks.push_back("cleanup"); }
    void fileDrop(const FileDropEvent& event) override
    {
        hooks.push_back("fileDrop:" + std::to_string(event.files.size()));
    }
};

AppSettings HeadlessSettings(ManualClock& clock, int frames)
{
    AppSettings settings;
    settings.headless = true;
    settings.clock = &clock;
    settings.exitAfterFrames = frames;
    settings.mainWindow.width = 96;
    settings.mainWindow.height = 64;
    return settings;
}

int CountOf(const std::vector<std::string>& hooks, const std::string& name)
{
    return static_cast<int>(std::count(hooks.begin(), hooks.end(), name));
}
}

TEST(AppBase, FramesOptionRunsExactlyThatManyFramesThenShutsDownInOrder)
{
    ManualClock clock;
    RecordingApp app;
    int frameEnds = 0;
    app.onSetup = [&](RecordingApp& a) { a.getSignalFrameEnd().connect([&] { ++frameEnds; }); };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);

    std::vector<std::string> expected = {"setup", "resize"};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {"update", "draw:0", "postDraw"});
    expected.insert(expected.end(), {"shutdown", "cleanup"});
    EXPECT_EQ(app.hooks, expected);
    EXPECT_EQ(frameEnds, 3);
    EXPECT_EQ(app.getFrameNumber(), 3);
    EXPECT_EQ(app.getDrawPhaseCount(), 6);
    // Paced by the clock: each frame waited for its period, nothing slept for real.
    EXPECT_EQ(clock.SleepCount(), 3);
    EXPECT_NEAR(app.getElapsedSeconds(), 3 * kPeriod, 1e-9);
}

TEST(AppBase, UnpacedFramesFollowEachOtherWithoutWaitingForTheirPeriod)
{
    ManualClock clock;
    RecordingApp app;
    AppSettings settings = HeadlessSettings(clock, 3);
    settings.unpacedFrames = true;
    ASSERT_EQ(app.run(settings), 0);
    EXPECT_EQ(app.getFrameNumber(), 3);
    EXPECT_EQ(CountOf(app.hooks, "update"), 3);
    // No frame waited: the clock never moved.
    EXPECT_EQ(clock.SleepCount(), 0);
    EXPECT_EQ(app.getElapsedSeconds(), 0.0);
}

TEST(AppBase, ScreenshotWritesEveryWindowsLastFrame)
{
    vxtest::TempFolder folder;
    ManualClock clock;
    RecordingApp app;
    app.onSetup = [](RecordingApp& a) {
        WindowFormat output;
        output.width = 40;
        output.height = 30;
        ASSERT_NE(a.createWindow(output), nullptr);
    };
    app.onDraw = [](RecordingApp& a, int index) {
        float shade = static_cast<float>(a.getElapsedFrames()) / 4.0f; // the last frame is brightest
        // The alpha left in the framebuffer is no part of the shown frame.
        if (index == 0)
            glClearColor(shade, 0.0f, 0.0f, 0.0f);
        else
            glClearColor(0.0f, 0.0f, shade, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    AppSettings settings = HeadlessSettings(clock, 4);
    settings.screenshotFolder = folder / "shots";
    ASSERT_EQ(app.run(settings), 0);

    struct Expect
    {
        const char* file;
        int w, h, channel;
    };
    for (const Expect& e : {Expect{"window_0.png", 96, 64, 0}, Expect{"window_1.png", 40, 30, 2}})
    {
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load((folder.Path() / "shots" / e.file).string().c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << e.file;
        EXPECT_EQ(w, e.w);
        EXPECT_EQ(h, e.h);
        EXPECT_EQ(pixels[e.channel], 255) << e.file;
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[3], 255) << e.file;
        stbi_image_free(pixels);
    }
}

TEST(AppBase, LateFrameSkipsWholePeriodsWithoutRealSleeping)
{
    ManualClock clock;
    RecordingApp app;
    std::vector<double> nextTimes;
    std::vector<int> sleeps;
    app.onSetup = [&](RecordingApp& a) {
        a.getSignalFrameEnd().connect([&] {
            nextTimes.push_back(a.getNextFrameTime());
            sleeps.push_back(a.getLoopTimes().sleepUs);
        });
    };
    // The second frame's update takes 3.5 periods.
    app.onUpdate = [&](RecordingApp& a) {
        if (a.getElapsedFrames() == 2)
            clock.Advance(3.5 * kPeriod);
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);
    ASSERT_EQ(nextTimes.size(), 3u);
    EXPECT_NEAR(nextTimes[0], 1 * kPeriod, 1e-9);
    // Frame 2 starts at 1 period and ends at 4.5 periods: due at the boundary 5, not 2.
    EXPECT_NEAR(nextTimes[1], 5 * kPeriod, 1e-9);
    EXPECT_NEAR(nextTimes[2], 6 * kPeriod, 1e-9);
    EXPECT_EQ(sleeps[1], static_cast<int>(0.5 * kPeriod * 1e6));
}

TEST(AppBase, SetFrameRateTimesTheNextFrameFromNowMinusTwoMilliseconds)
{
    ManualClock clock;
    RecordingApp app;
    double start = 0, next = 0;
    app.onUpdate = [&](RecordingApp& a) {
        if (a.getElapsedFrames() == 2)
        {
            start = a.getElapsedSeconds();
            a.setFrameRate(25.0f);
        }
    };
    app.onSetup = [&](RecordingApp& a) {
        a.getSignalFrameEnd().connect([&] {
            if (a.getElapsedFrames() == 2)
                next = a.getNextFrameTime();
        });
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 2)), 0);
    EXPECT_NEAR(next, start - 0.002 + 1.0 / 25.0, 1e-9);
    EXPECT_FLOAT_EQ(app.getFrameRate(), 25.0f);
}

// A project rate of one frame in 32767 seconds (numerator 1, denominator 32767, which the project
// settings accept) would leave the loop asleep for nine hours: the window would answer no input
// and no later setting could take effect. The loop still runs a frame every second.
TEST(AppBase, AVerySlowFrameRateStillRunsAFrameEverySecond)
{
    ManualClock clock;
    RecordingApp app;
    double start = 0, next = 0, later = 0;
    app.onUpdate = [&](RecordingApp& a) {
        if (a.getElapsedFrames() == 2)
        {
            start = a.getElapsedSeconds();
            a.setFrameRate(1.0f / 32767.0f);
        }
    };
    app.onSetup = [&](RecordingApp& a) {
        a.getSignalFrameEnd().connect([&] {
            if (a.getElapsedFrames() == 2)
                next = a.getNextFrameTime();
            if (a.getElapsedFrames() == 3)
                later = a.getNextFrameTime();
        });
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);
    EXPECT_NEAR(next, start - 0.002 + 1.0, 1e-9);
    EXPECT_NEAR(later, next + 1.0, 1e-9);
    // The rate itself is kept: timecode still counts at it.
    EXPECT_FLOAT_EQ(app.getFrameRate(), 1.0f / 32767.0f);
}

// A headless swap waits for no vertical blank: without limiting, a synchronised window is
// held at the headless display's 60 Hz by the timer in its place (as a synchronised swap would
// hold it), late frames included; with vertical sync off as well, nothing paces the loop.
TEST(AppBase, WithoutLimitingOnlyTheStandInForTheVerticalBlankSleeps)
{
    struct Case
    {
        int vsyncMode;
        int sleeps;
        double elapsed;
    };
    const Case cases[] = {
        {VSyncMode_OneWindow, 5, 6 * kPeriod}, // the late frame 2 costs one whole period, no burst
        {VSyncMode_AllWindows, 5, 6 * kPeriod},
        {VSyncMode_Off, 0, 1.5 * kPeriod},
    };
    for (const Case& c : cases)
    {
        ManualClock clock;
        RecordingApp app;
        int slept = 0;
        app.onSetup = [&](RecordingApp& a) {
            a.disableFrameRateLimit();
            a.setFrameRate(25.0f); // the target: not what a vertical blank holds
            a.setVSyncMode(c.vsyncMode);
            a.getSignalFrameEnd().connect([&] { slept += a.getLoopTimes().sleepUs; });
        };
        app.onUpdate = [&](RecordingApp& a) {
            if (a.getElapsedFrames() == 2)
                clock.Advance(1.5 * kPeriod);
        };
        const double start = clock.Now();
        ASSERT_EQ(app.run(HeadlessSettings(clock, 5)), 0);
        EXPECT_EQ(clock.SleepCount(), c.sleeps) << "mode " << c.vsyncMode;
        EXPECT_EQ(slept > 0, c.sleeps > 0) << "mode " << c.vsyncMode;
        EXPECT_NEAR(clock.Now() - start, c.elapsed, 0.0025) << "mode " << c.vsyncMode;
    }
}

TEST(AppBase, VerticalSyncModesSetSwapIntervalsAndReapplyWhenAWindowCloses)
{
    ManualClock clock;
    RecordingApp app;
    AppWindow* outputs[2] = {};
    std::vector<std::vector<int>> intervals; // per frame, after the frame
    std::vector<int> mainSignals;
    std::vector<int> sleeps;
    app.onSetup = [&](RecordingApp& a) {
        for (AppWindow*& w : outputs)
            w = a.createWindow(WindowFormat{});
        a.getWindow()->GetSignalVSync().connect([&](int state) { mainSignals.push_back(state); });
        a.setVSyncMode(VSyncMode_OneWindow);
        a.getSignalFrameEnd().connect([&] {
            std::vector<int> row;
            for (AppWindow* w : a.getWindows())
                row.push_back(w->GetSwapInterval());
            intervals.push_back(row);
            sleeps.push_back(a.getLoopTimes().sleepUs);
        });
    };
    app.onUpdate = [&](RecordingApp& a) {
        if (a.getElapsedFrames() == 2)
            outputs[1]->Close();
        if (a.getElapsedFrames() == 4)
            a.setVSyncMode(VSyncMode_AllWindows);
        if (a.getElapsedFrames() == 6)
            a.setVSyncMode(VSyncMode_Off);
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 7)), 0);
    ASSERT_EQ(intervals.size(), 7u);
    EXPECT_EQ(intervals[0], (std::vector<int>{0, 0, 1})); // only the newest output syncs
    EXPECT_EQ(intervals[1], (std::vector<int>{0, 0}));    // closed during frame 2
    EXPECT_EQ(intervals[2], (std::vector<int>{0, 1}));    // reapplied at the next frame
    EXPECT_EQ(intervals[4], (std::vector<int>{1, 1}));
    // Several synchronised windows: their swaps would pace the loop, but a headless swap waits
    // for no vertical blank, so the timer stands in.
    EXPECT_GT(sleeps[4], 0);
    EXPECT_EQ(intervals[6], (std::vector<int>{0, 0}));
    EXPECT_GT(sleeps[6], 0); // vertical sync off: the timer paces
    EXPECT_EQ(mainSignals, (std::vector<int>{0, 0, 1, 0}));
}

// A project file (or a peer's edit) may carry a vertical-sync mode that no settings window
// offers. Such a mode synchronises no window, so with an output window open no swap holds the
// loop either: the timer paces it at the project rate, as with vertical sync off.
TEST(AppBase, AModeThatSynchronisesNoWindowIsPacedByTheTimer)
{
    for (const int mode : {3, -1, 7})
    {
        ManualClock clock;
        RecordingApp app;
        std::vector<int> intervals;
        app.onSetup = [&](RecordingApp& a) {
            a.createWindow(WindowFormat{});
            a.setVSyncMode(mode);
            a.getSignalFrameEnd().connect([&] {
                intervals.clear();
                for (AppWindow* w : a.getWindows())
                    intervals.push_back(w->GetSwapInterval());
            });
        };
        const double start = clock.Now();
        ASSERT_EQ(app.run(HeadlessSettings(clock, 5)), 0);
        EXPECT_EQ(intervals, (std::vector<int>{0, 0})) << "mode " << mode;
        EXPECT_EQ(clock.SleepCount(), 5) << "mode " << mode;
        EXPECT_NEAR(clock.Now() - start, 5 * kPeriod, 0.0025) << "mode " << mode;
    }
}

TEST(AppBase, InterceptedCloseOnlySignalsAndTheLoopRuns)
{
    ManualClock clock;
    RecordingApp app;
    int requests = 0;
    app.onSetup = [&](RecordingApp& a) {
        a.getWindow()->SetInterceptClose(true);
        a.getWindow()->GetSignalCloseRequest().connect([&] { ++requests; });
    };
    app.onUpdate = [](RecordingApp& a) {
        if (a.getElapsedFrames() == 1)
            a.getWindow()->DeliverCloseRequest();
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(CountOf(app.hooks, "draw:0"), 3);
}

TEST(AppBase, ClosingTheLastWindowQuitsAfterTheFrameWithoutDrawing)
{
    ManualClock clock;
    RecordingApp app;
    app.onUpdate = [](RecordingApp& a) {
        if (a.getElapsedFrames() == 2)
            a.getWindow()->DeliverCloseRequest();
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 0)), 0);
    EXPECT_EQ(CountOf(app.hooks, "update"), 2);
    EXPECT_EQ(CountOf(app.hooks, "draw:0"), 1);
    EXPECT_EQ(app.hooks.back(), "cleanup");
}

TEST(AppBase, QuitRequestNeedsEveryShouldQuitSlot)
{
    ManualClock clock;
    RecordingApp app;
    bool allow = false;
    app.onSetup = [&](RecordingApp& a) { a.getSignalShouldQuit().connect([&] { return allow; }); };
    app.onUpdate = [&](RecordingApp& a) {
        if (a.getElapsedFrames() == 3)
            allow = true;
        a.quit();
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 10)), 0);
    EXPECT_EQ(CountOf(app.hooks, "update"), 3);
    // A quit asked during update finishes the frame without drawing.
    EXPECT_EQ(CountOf(app.hooks, "draw:0"), 2);
    EXPECT_EQ(CountOf(app.hooks, "postDraw"), 3);
}

TEST(AppBase, FollowingFrameSyncLeaderFreezesTheFrameNumber)
{
    ManualClock clock;
    RecordingApp app;
    app.onUpdate = [](RecordingApp& a) {
        // The mode is read at the start of a frame: the frame that sets it still counts.
        if (a.getElapsedFrames() == 2)
            a.setFrameSyncMode(1);
        if (a.getElapsedFrames() == 4)
            a.setFrameNumber(500);
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 7)), 0);
    EXPECT_EQ(app.getFrameNumber(), 500);
}

// The frame number is an unsigned 32-bit count, as the cluster's sync frames and the inputs'
// frame stamps carry it: it counts on past 2^31 and wraps to 0 past 2^32, never below zero.
TEST(AppBase, TheFrameNumberCountsPastTheSignedTopAndWrapsToZero)
{
    for (const auto& [start, expected] : {std::pair{0x7FFFFFFEu, 0x80000001u}, std::pair{0xFFFFFFFEu, 1u}})
    {
        ManualClock clock;
        RecordingApp app;
        app.setFrameNumber(start);
        ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);
        EXPECT_EQ(static_cast<int64_t>(app.getFrameNumber()), static_cast<int64_t>(expected)) << start;
    }
}

TEST(AppBase, FileDropReachesTheSignalThenTheApplication)
{
    ManualClock clock;
    RecordingApp app;
    std::vector<std::string> order;
    app.onSetup = [&](RecordingApp& a) {
        a.getWindow()->GetSignalFileDrop().connect([&](const FileDropEvent& e) {
            order.push_back("signal");
            EXPECT_EQ(e.files.front(), "/tmp/a.mp4");
        });
    };
    app.onUpdate = [](RecordingApp& a) {
        if (a.getElapsedFrames() == 1)
            a.getWindow()->DeliverFileDrop({"/tmp/a.mp4", "/tmp/folder"}, 5, 6);
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 1)), 0);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(CountOf(app.hooks, "fileDrop:2"), 1);
}

TEST(AppBase, TenBitRequestFallsBackToEightOnTheHeadlessDisplay)
{
    ManualClock clock;
    RecordingApp app;
    bool kept = true;
    int inForce = 0;
    app.onSetup = [&](RecordingApp& a) {
        kept = CheckColourDepth(*a.getWindow());
        inForce = ColourDepthInForce();
    };
    AppSettings settings = HeadlessSettings(clock, 1);
    settings.renderer.colourBitsPerChannel = 10;
    ASSERT_EQ(app.run(settings), 0);
    EXPECT_FALSE(kept);
    EXPECT_EQ(inForce, 8);
    EXPECT_EQ(RequestedColourDepth(), 8);
}

TEST(AppBase, FrameSyncThreadWakesAtTheFrameEnd)
{
    ManualClock clock;
    RecordingApp app;
    std::thread waiter;
    std::atomic<bool> woke{false};
    app.onSetup = [&](RecordingApp& a) {
        int seen = a.getDrawPhaseCount();
        waiter = std::thread([&, seen] { woke = a.waitForFrameEnd(seen, std::chrono::seconds(30)); });
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 2)), 0);
    waiter.join();
    EXPECT_TRUE(woke);
}

// An ending frame-sync session wakes its thread between frames: a paused loop (the main thread
// busy stopping the session) would otherwise hold it until its time-out.
TEST(AppBase, FrameSyncThreadWakesWhenWokenWithoutAFrame)
{
    RecordingApp app;
    const int seen = app.getDrawPhaseCount();
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = app.waitForFrameEnd(seen, std::chrono::seconds(30)); });
    app.wakeFrameWaiters();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(app.getDrawPhaseCount(), seen + 1);
}

TEST(AppBaseDeathTest, UncaughtExceptionEndsThroughTheTerminateHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppBase::InstallTerminateHandler();
            ManualClock clock;
            RecordingApp app;
            app.onUpdate = [](RecordingApp&) { throw std::runtime_error("broken frame"); };
            // Nothing between the loop and the process entry catches it.
            [&]() noexcept { app.run(HeadlessSettings(clock, 2)); }();
        },
        ::testing::ExitedWithCode(1),
        "Terminating due to uncaught exception, type: std::runtime_error, what: broken frame");
}

TEST(AppBase, WindowOpenedFromThePostDrawSignalDrawsInTheSameFrame)
{
    ManualClock clock;
    RecordingApp app;
    app.onSetup = [](RecordingApp& a) {
        a.getWindow()->GetSignalPostDraw().connect([&a] {
            if (a.getElapsedFrames() == 2)
                a.createWindow(WindowFormat{});
        });
    };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 3)), 0);
    EXPECT_EQ(CountOf(app.hooks, "draw:1"), 2);
    EXPECT_EQ(CountOf(app.hooks, "resize"), 2); // once for each window, before it first draws
}

TEST(AppBase, LauncherTakesTheVerificationOptionsFromTheCommandLine)
{
    vxtest::TempFolder folder;
    ManualClock clock;
    std::string shots = (folder / "shots").string();
    std::vector<std::string> words = {"vorexa", "-headless", "-frames", "2", "-screenshot", shots};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    int frames = 0;
    int status = AppBase::main<RecordingApp>(static_cast<int>(argv.size()), argv.data(), [&](AppSettings& s) {
        frames = s.exitAfterFrames;
        s.clock = &clock;
    });
    std::set_terminate(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "shots/window_0.png"));
}

// Two windows whose draws each outlast what an int holds in microseconds (the process was
// stopped while they drew): the frame's draw time is the longest there is, not a sum wrapped
// below zero that the frame profiler would show.
TEST(AppBase, DrawTimesOfWindowsThatEachOutlastAnIntAddUpToTheLongest)
{
    ManualClock clock;
    RecordingApp app;
    std::vector<LoopTimes> times;
    app.onSetup = [&](RecordingApp& a) {
        ASSERT_NE(a.createWindow(WindowFormat{}), nullptr);
        a.getSignalFrameEnd().connect([&] { times.push_back(a.getLoopTimes()); });
    };
    app.onDraw = [&](RecordingApp&, int) { clock.Advance(3600.0); };
    app.onUpdate = [&](RecordingApp&) { clock.Advance(3600.0); };
    ASSERT_EQ(app.run(HeadlessSettings(clock, 1)), 0);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].updateUs, std::numeric_limits<int>::max());
    EXPECT_EQ(times[0].drawUs, std::numeric_limits<int>::max());
}

// A window's display is the one holding the most of it: a window dragged partly off the left
// screen onto the right one, or past the left edge of every screen, stays on the screen that
// holds most of it; equal shares go to the first; a window on no screen has none.
TEST(AppDisplays, TheDisplayUnderAWindowIsTheOneHoldingTheMostOfIt)
{
    std::vector<vxapp::DisplayInfo> displays(2);
    displays[0].x = -1920;
    displays[0].width = 1920;
    displays[0].height = 1080;
    displays[1].width = 1920;
    displays[1].height = 1080;
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, -100, 10, 1280, 720), 1);  // corner on the left one
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, -1200, 10, 1280, 720), 0);
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, -2000, 10, 1280, 720), 0);  // corner off every screen
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, -640, 0, 1280, 720), 0);   // halves: the first
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, 1920, 0, 1280, 720), -1);
    EXPECT_EQ(vxapp::DisplayIndexUnder(displays, 0, -720, 1280, 720), -1);  // touching is not on
    EXPECT_EQ(vxapp::DisplayIndexUnder({}, 0, 0, 1280, 720), -1);
}
