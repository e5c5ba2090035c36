// How long ago something happened, for retries and time-outs (cluster connections and
// commands, workers, output windows, media nodes). One owner, no lock.
#pragma once

#include "core/util/SteadyClock.h"

#include <cstdint>

class Stopwatch
{
public:
    // clock null: the real steady clock.
    explicit Stopwatch(const SteadyClock* clock = nullptr) : mClock(clock ? clock : &SteadyClock::Real()) {}

    // Starts (or restarts) now; returns that time in nanoseconds.
    int64_t Start()
    {
        mRunning = true;
        mStart = mClock->NowNs();
        return mStart;
    }
    // True once more whole milliseconds than given have passed since the start. It does not
    // look at whether the stopwatch runs: a never-started one counts from the clock's origin,
    // so a wait that was never begun has long elapsed.
    bool HasElapsed(int64_t milliseconds) const { return (mClock->NowNs() - mStart) / 1'000'000 > milliseconds; }

    bool IsRunning() const { return mRunning; }
    int64_t StartNs() const { return mStart; }

private:
    const SteadyClock* mClock;
    int64_t mStart = 0;
    bool mRunning = false;
};
