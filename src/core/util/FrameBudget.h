// Where a frame's time goes: GPU time, pixels and draw calls of each render pass (one draw into
// one render target) and CPU time of each row of the per-frame update, averaged over the last
// second and over the whole run.
//
// A pass is marked where the program binds a target and draws into it, with a scoped
// FrameBudgetPass. While nobody reads the budget a marker costs one pointer test; while it is
// on, each pass marks two GL timestamps in a ring of its own that is read a few renders late
// and never waited for.
//
// What is counted:
// - pixels: the target's width x height once per pass (the passes marked here cover their
//   whole target), or what the pass says it drew (the main window, where it changed);
// - draws: the calls of our own draw helpers (textured rectangles, program rectangles, warp
//   meshes, YUV pictures) and the main window's Dear ImGui draw commands, credited to the
//   innermost pass open at the time; raw GL draws elsewhere are not counted;
// - GPU time: from the first to the second timestamp of the pass, so a pass that contains
//   another (a window that draws a node preview) includes its time.
#pragma once

#include "core/util/GpuTimerRing.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FrameBudget
{
public:
    using Clock = std::chrono::steady_clock;

    // Readers of the budget; it measures while any of them is on.
    enum Reader : unsigned
    {
        Reader_PerformanceWindow = 1,
        Reader_Log = 2,
        Reader_RunSummary = 4,
        Reader_Test = 8,
    };

    struct PassFigures
    {
        std::string name;
        int window = 0;       // the window whose context drew it (0: the main window)
        double gpuMs = 0.0;   // per frame
        bool gpuKnown = false;  // false until a render of the pass has been read back
        double pixels = 0.0;  // per frame
        double draws = 0.0;   // per frame
        std::int64_t renders = 0;  // in the period
    };
    struct RowFigures
    {
        std::string name;
        double cpuMs = 0.0;  // per frame
    };

    FrameBudget();
    ~FrameBudget();
    FrameBudget(const FrameBudget&) = delete;
    FrameBudget& operator=(const FrameBudget&) = delete;

    void SetReader(Reader reader, bool on);
    bool IsOn() const { return mReaders != 0; }
    bool HasReader(Reader reader) const { return (mReaders & reader) != 0; }
    // A source other than GL timestamps (tests); applies to passes seen from now on.
    void SetTimestampSourceMaker(std::unique_ptr<GpuTimestampSource> (*maker)());
    // The clock of the frame starts (tests step it); steady_clock::now by default.
    void SetClock(Clock::time_point (*now)()) { mNow = now ? now : &Clock::now; }

    // Closes the frame before (its row times and pass figures join the second and the run) and
    // starts the next. Once a second the finished second becomes the shown one and, with the
    // log reader on, one line goes to the log.
    void BeginFrame();
    // The window whose context the next passes draw in: desktop windows have contexts of their
    // own and GL queries are not shared between contexts.
    void SetDrawingWindow(int window) { mWindow = window; }

    // The pass markers' side; a handle of -1 is no pass.
    int BeginPass(const std::string& name, int width, int height);
    void EndPass(int handle);
    // A pass that drew only part of its target: its pixels this frame change by delta.
    void AddPassPixels(int handle, double delta);
    void CountDraws(int count);
    // CPU time of one update row in the current frame (rows in their fixed order).
    void AddRowTime(int row, const char* name, Clock::duration spent);

    // The last whole second (empty during the first second).
    const std::vector<PassFigures>& SecondPasses() const { return mShownPasses; }
    const std::vector<RowFigures>& SecondRows() const { return mShownRows; }
    double SecondFps() const { return mShownFps; }
    // The whole run while the budget was on, from its first frame to the frame before now.
    std::vector<PassFigures> RunPasses() const;
    std::vector<RowFigures> RunRows() const;
    std::int64_t RunFrames() const { return mRunFrames; }
    double RunSeconds() const;
    // The process's CPU time over the same frames (every thread: decoders, the sampler).
    double RunCpuSeconds() const;

    // The shown second in one line: "60.0 fps | Canvas "A" 1.20 ms 2.07 Mpx 1.0 draws | ... |
    // rows: Timelines 0.40 ms, ..."
    std::string SecondLine() const;
    // The summary of a run, one line per entry: frames, fps, CPU ms per frame from the
    // process's CPU time, then per pass "Frame budget pass: name | GPU ms | pixels | draws |
    // renders of pixels" (per frame, then how often it ran and its size) and "Frame budget row:
    // name | CPU ms" for the slowest rows.
    std::vector<std::string> RunSummaryLines() const;

    // Deletes the queries of the main window's passes (its context current); those of other
    // windows went with their contexts.
    void ReleaseGl();

private:
    struct Tally
    {
        double gpuSeconds = 0.0;
        std::int64_t gpuSamples = 0;
        std::int64_t renders = 0;
        double pixels = 0.0;
        std::int64_t draws = 0;
        void Add(const Tally& other);
    };
    struct Pass
    {
        std::string name;
        int window = 0;
        GpuTimerRing ring;
        std::uint32_t resolvedSeen = 0;
        std::int64_t openDraws = 0;
        Tally frame, second, run;
    };
    struct Row
    {
        const char* name = "";
        Clock::duration frame{}, second{}, run{};
    };
    std::vector<PassFigures> Figures(bool run) const;
    void TakeReadings(Pass& pass);

    unsigned mReaders = 0;
    Clock::time_point (*mNow)() = &Clock::now;
    int mWindow = 0;
    std::unique_ptr<GpuTimestampSource> (*mMaker)() = nullptr;
    std::vector<std::unique_ptr<Pass>> mPasses;
    std::map<std::pair<int, std::string>, std::size_t> mPassIndex;
    std::vector<int> mOpen;  // handles of the passes open now, innermost last
    std::vector<Row> mRows;
    bool mFrameOpen = false;
    Clock::time_point mSecondStart{}, mRunStart{}, mLastFrameStart{};
    std::int64_t mSecondFrames = 0, mRunFrames = 0;
    double mRunStartCpu = 0.0, mRunEndCpu = 0.0;
    std::vector<PassFigures> mShownPasses;
    std::vector<RowFigures> mShownRows;
    double mShownFps = 0.0;
};

// The process's budget, owned by the application (none in most tests).
FrameBudget* GetFrameBudget();
void SetFrameBudget(FrameBudget* budget);

// One pass: opened here, closed when it goes. Formats its name only while the budget is on.
class FrameBudgetPass
{
public:
    FrameBudgetPass(int width, int height, const char* format, ...) __attribute__((format(printf, 4, 5)));
    ~FrameBudgetPass();
    FrameBudgetPass(const FrameBudgetPass&) = delete;
    FrameBudgetPass& operator=(const FrameBudgetPass&) = delete;
    // The pixels the pass really drew, where that is less than its whole target (a window
    // that draws only what changed).
    void SetDrawnPixels(double pixels);

private:
    FrameBudget* mBudget = nullptr;
    int mHandle = -1;
    double mPixels = 0.0;
};

// Called by the draw helpers once per draw call they make.
inline void CountFrameBudgetDraw(int count = 1)
{
    if (FrameBudget* budget = GetFrameBudget(); budget && budget->IsOn()) budget->CountDraws(count);
}
