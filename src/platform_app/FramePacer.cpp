#include "platform_app/FramePacer.h"

#include <algorithm>
#include <cmath>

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
    return vsyncMode == VSyncMode_Off || windowCount <= 1;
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
    float periodUs = 1000.0f / averageFrameRate * 1000.0f;
    return static_cast<int>(periodUs) - updateUs - drawUs - sleepUs;
}
}
