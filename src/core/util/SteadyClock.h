// The monotonic clock behind every timeout and period, injectable so that tests can step time
// instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>

class SteadyClock
{
public:
    virtual ~SteadyClock() = default;
    // Nanoseconds since an arbitrary fixed start.
    virtual int64_t NowNs() const;

    // The real clock (std::chrono::steady_clock); lives for the whole process.
    static const SteadyClock& Real();
};

// A clock that only moves when told to.
class SteppedClock : public SteadyClock
{
public:
    explicit SteppedClock(int64_t startNs = 1'000'000'000) : mNow(startNs) {}
    int64_t NowNs() const override { return mNow; }
    void Advance(std::chrono::nanoseconds step) { mNow += step.count(); }

private:
    int64_t mNow;
};
