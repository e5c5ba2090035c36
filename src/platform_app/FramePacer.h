// Pacing arithmetic of the run loop, apart from any clock or window so that it can be driven
// step by step: the next frame time (previous + one period, whole periods skipped when late),
// the frame period, the decision to sleep on the frame timer, the swap intervals of a
// vertical-sync mode and the frame budget.
#pragma once

#include <cstddef>
#include <vector>

namespace vxapp
{
enum VSyncMode : int
{
    VSyncMode_OneWindow = 0, // the window created last synchronises (the main window when alone)
    VSyncMode_AllWindows = 1,
    VSyncMode_Off = 2,
    VSyncMode_OneWindowAlt = 4, // behaves as 0
};

class FramePacer
{
public:
    // The first frame is due now.
    void Start(double now);
    // The next frame is timed afresh: 2 ms before the moment it is computed, plus one period.
    void RequestReset() { m_reset = true; }
    bool IsResetPending() const { return m_reset; }

    // After the swaps: moves the next frame time on by one period and, when skipping (limiting,
    // or the timer standing in for a vertical blank) and already late, on to the first period
    // boundary after now. Returns the new next time.
    double Advance(double now, double period, bool skipLatePeriods);
    double NextFrameTime() const { return m_next; }

private:
    double m_next = 0.0;
    bool m_reset = false;
};

// Whether the timer stands in for the vertical blank this frame: a window swaps with interval 1
// but the back end's swap waits for no vertical blank (an offscreen headless swap, a software
// rasteriser on X such as Xvfb). Without the stand-in such a loop would never wait at all.
bool TimerStandsInForVerticalBlank(bool anyWindowSynchronised, bool swapWaitsForVerticalBlank);

// Period of the frame in seconds: one over the target rate. While the timer stands in for the
// vertical blank of a loop that is not limited, the loop runs as a synchronised swap would hold
// it: at the display's refresh rate (60 Hz when the display gives none).
// A rate below one frame a second runs at one a second.
constexpr double kLongestFramePeriod = 1.0;
double FramePeriod(float targetRate, bool limiting, bool vblankStandIn, float refreshRate);

// With frame-rate limiting the timer paces one window, or any number under a mode that
// synchronises none (off, or a mode that is none of 0, 1 and 4);
// with vertical sync on and several windows the swaps pace the loop instead. While the timer
// stands in for the vertical blank it paces the loop whatever the limiting and the windows.
bool ShouldSleepOnTimer(double now, double next, bool limiting, int vsyncMode, int windowCount,
                        bool vblankStandIn);

// Swap interval of each window, in creation order, under a vertical-sync mode.
std::vector<int> SwapIntervalsForMode(int vsyncMode, std::size_t windowCount);

// 1000 / average frame rate x 1000 (single precision, truncated) minus the three phase times;
// 0 while no average is known yet.
int ComputeFrameBudgetUs(float averageFrameRate, int updateUs, int drawUs, int sleepUs);
}
