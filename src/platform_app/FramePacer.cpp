#include "platform_app/FramePacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vxapp
{
void FramePacer::Start(double now)
{
    m_next = now;
    m_reset = false;
}

double FramePacer::Advance(double now, double period, bool skipLatePeriods)
{
    double next = m_next;
    if (m_reset)
    {
        m_reset = false;
        next = now - 0.002;
    }
    next += period;
    if (skipLatePeriods && now > next && period > 0.0)
        next += (std::floor((now - next) / period) + 1.0) * period;
    m_next = next;
    return next;
}

bool TimerStandsInForVerticalBlank(bool anyWindowSynchronised, bool swapWaitsForVerticalBlank)
{
    return anyWindowSynchronised && !swapWaitsForVerticalBlank;
}

double FramePeriod(float targetRate, bool limiting, bool vblankStandIn, float refreshRate)
{
    if (vblankStandIn && !limiting)
        return 1.0 / static_cast<double>(refreshRate > 0.0f ? refreshRate : 60.0f);
    // The project settings take any positive fraction (1/32767 among them): the loop, which
    // also reads the input and applies every later setting, never sleeps longer than a second.
    return std::min(1.0 / static_cast<double>(targetRate), kLongestFramePeriod);
}

bool ShouldSleepOnTimer(double now, double next, bool limiting, int vsyncMode, int windowCount,
                        bool vblankStandIn)
{
    if (!(next > now))
        return false;
    if (vblankStandIn)
        return true;
    if (!limiting)
        return false;
    // Only a synchronised swap can stand in for the timer. A mode that synchronises no window
    // (off, or one no settings window offers, read from a project file or a peer's edit) is
    // paced like off: otherwise several windows would leave the loop running unpaced.
    const bool modeSynchronises = vsyncMode == VSyncMode_OneWindow || vsyncMode == VSyncMode_AllWindows ||
                                  vsyncMode == VSyncMode_OneWindowAlt;
    return !modeSynchronises || windowCount <= 1;
}

std::vector<int> SwapIntervalsForMode(int vsyncMode, std::size_t windowCount)
{
    std::vector<int> intervals(windowCount, vsyncMode == VSyncMode_AllWindows ? 1 : 0);
    if ((vsyncMode == VSyncMode_OneWindow || vsyncMode == VSyncMode_OneWindowAlt) &&
        windowCount > 0)
        intervals.back() = 1;
    return intervals;
}

int ComputeFrameBudgetUs(float averageFrameRate, int updateUs, int drawUs, int sleepUs)
{
    if (!(averageFrameRate > 0.0f))
        return 0;
    // In 64 bits and held to an int: one frame in an hour makes a period past an int, and the
    // three times of such a frame are held at the longest an int holds.
    const double periodUs = std::trunc(static_cast<double>(1000.0f / averageFrameRate * 1000.0f));
    const double budget = periodUs - static_cast<double>(updateUs) - static_cast<double>(drawUs) -
                          static_cast<double>(sleepUs);
    return static_cast<int>(std::clamp(budget, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}
}
