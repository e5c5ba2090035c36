// The application's time source. The run loop reads it for pacing and phase times and waits on
// it between frames; tests put a ManualClock in its place to step time without sleeping.
#pragma once

#include <cstdint>

namespace vxapp
{
class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds of a monotonic time base (its origin is arbitrary).
    virtual double Now() const = 0;
    // Returns no earlier than the given time, or at once when it has passed.
    virtual void SleepUntil(double time) = 0;
};

// std::chrono::steady_clock (CLOCK_MONOTONIC); sleeps with clock_nanosleep on an absolute time,
// so a signal or an early wake-up never shortens the wait.
class SteadyClock final : public Clock
{
public:
    double Now() const override;
    void SleepUntil(double time) override;
};

// Time moves only when told: SleepUntil jumps to the requested time, Advance moves on by a span.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(double start = 1000.0) : m_now(start) {}
    double Now() const override { return m_now; }
    void SleepUntil(double time) override;
    void Advance(double seconds) { m_now += seconds; }
    void Set(double time) { m_now = time; }
    // Number of SleepUntil calls that had to wait (the time was in the future).
    int SleepCount() const { return m_sleeps; }

private:
    double m_now;
    int m_sleeps = 0;
};

// The calendar time of this machine (what local time and date readers turn into hours and
// days). Separate from the monotonic clock above: it may jump when the system time is set.
class WallClock
{
public:
    virtual ~WallClock() = default;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t NowUnixMilliseconds() const = 0;
};

// The system's real-time clock (CLOCK_REALTIME).
class SystemWallClock final : public WallClock
{
public:
    int64_t NowUnixMilliseconds() const override;
};

// A calendar time that moves only when told.
class FixedWallClock final : public WallClock
{
public:
    explicit FixedWallClock(int64_t unixMilliseconds = 0) : m_now(unixMilliseconds) {}
    int64_t NowUnixMilliseconds() const override { return m_now; }
    void Set(int64_t unixMilliseconds) { m_now = unixMilliseconds; }

private:
    int64_t m_now;
};

// The process-wide calendar clock: the system's unless a test installed its own (not owned;
// null returns to the system's).
const WallClock& GetWallClock();
void SetWallClock(const WallClock* clock);

// Whole microseconds between two clock readings (truncated), the unit of the loop's phase times.
int MicrosecondsBetween(double from, double to);
}
