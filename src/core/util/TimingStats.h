// A rolling statistic of float samples for display (frame times, Vorsync round trips, losses,
// queue fill): the last value, a window average refreshed every 15 samples with its change,
// and a long-run average refreshed every 10 s with its change. Any thread may add samples; the
// five published values are read without the lock.
#pragma once

#include "core/util/SteadyClock.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class TimingStats
{
public:
    static constexpr std::size_t kDefaultWindow = 180;

    // clock null: the real steady clock.
    explicit TimingStats(std::size_t window = kDefaultWindow, const SteadyClock* clock = nullptr);

    // Any thread.
    void AddSample(float value) { AddSampleAt(value, mClock.NowNs()); }
    void AddSample(float value, std::chrono::steady_clock::time_point now)
    {
        AddSampleAt(value, std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    }
    void AddSampleAt(float value, int64_t nowNs);

    // The samples held, oldest first.
    std::vector<float> CopyWindow() const;
    std::size_t WindowLength() const { return mWindowSize; }

    float Current() const { return mCurrent.load(std::memory_order_relaxed); }
    // The window's sum over the window size, not over the samples held: it ramps up while the
    // window fills.
    float WindowAverage() const { return mWindowAverage.load(std::memory_order_relaxed); }
    // The absolute change of the window average at its last refresh.
    float WindowChange() const { return mWindowChange.load(std::memory_order_relaxed); }
    // -1 before the first sample.
    float LongAverage() const { return mLongAverage.load(std::memory_order_relaxed); }
    // "Change in 10s": the change of the long-run average at its last refresh.
    float LongChange() const { return mLongChange.load(std::memory_order_relaxed); }

private:
    const SteadyClock& mClock;
    mutable std::mutex mMutex;
    std::vector<float> mWindow;
    std::atomic<float> mCurrent{0.0f};
    std::atomic<float> mWindowAverage{0.0f};
    std::atomic<float> mWindowChange{0.0f};
    std::atomic<float> mLongAverage{-1.0f};
    std::atomic<float> mLongChange{0.0f};
    int64_t mLastLongRefresh = 0;
    float mLongSum = 0.0f;
    float mLongCount = 0.0f;
    uint32_t mSampleCounter = 0;
    const std::size_t mWindowSize;
};
