#include "platform_app/Clock.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>
#include <ctime>

namespace vxapp
{
double SteadyClock::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::SleepUntil(double time)
{
    // steady_clock is CLOCK_MONOTONIC on Linux, so the absolute time converts directly.
    timespec due{};
    double whole = std::floor(time);
    due.tv_sec = static_cast<time_t>(whole);
    due.tv_nsec = static_cast<long>((time - whole) * 1e9);
    if (due.tv_nsec >= 1000000000L)
    {
        due.tv_sec += 1;
        due.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR)
    {
    }
}

void ManualClock::SleepUntil(double time)
{
    if (time > m_now)
    {
        m_now = time;
        ++m_sleeps;
    }
}

int64_t SystemWallClock::NowUnixMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace
{
const WallClock* gWallClock = nullptr;
}

const WallClock& GetWallClock()
{
    static const SystemWallClock system;
    return gWallClock ? *gWallClock : system;
}

void SetWallClock(const WallClock* clock) { gWallClock = clock; }

int MicrosecondsBetween(double from, double to)
{
    // A frame of more than 35 minutes (a process stopped and resumed) is the longest time an
    // int holds, not a wrapped negative one.
    const double us = (to - from) * 1e6;
    if (std::isnan(us)) return 0;
    return static_cast<int>(std::clamp(us, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}
}
