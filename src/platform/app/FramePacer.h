// Pacing arithmetic of the run loop, apart from any clock or window so that it can be driven
// step by step: the next frame time (previous + one period, whole periods skipped when late),
// the decision to sleep on the frame timer, the swap intervals of a vertical-sync mode and the
// frame budget.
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

    // After the swaps: moves the next frame time on by one period and, when limiting and
    // already late, on to the first period boundary after now. Returns the new next time.
    double Advance(double now, double period, bool limiting);
    double NextFrameTime() const { return m_next; }

private:
    double m_next = 0.0;
    bool m_reset = false;
};

// With vertical sync on and several windows the swaps pace the loop, so the timer is not used.
bool ShouldSleepOnTimer(double now, double next, bool limiting, int vsyncMode, int windowCount);

// Swap interval of each window, in creation order, under a vertical-sync mode.
std::vector<int> SwapIntervalsForMode(int vsyncMode, std::size_t windowCount);

// 1000 / average frame rate x 1000 (single precision, truncated) minus the three phase times;
// 0 while no average is known yet.
int ComputeFrameBudgetUs(float averageFrameRate, int updateUs, int drawUs, int sleepUs);
}
