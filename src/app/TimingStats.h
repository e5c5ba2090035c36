// A rolling statistic of float samples: a fixed window, the last value, the window average
// (refreshed every 15 samples) with its jitter, and a long-run average refreshed every 10 s.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class TimingStats
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TimingStats(size_t window);

    // Any thread. now is injectable so tests can step the long-run refresh.
    void AddSample(float value) { AddSample(value, Clock::now()); }
    void AddSample(float value, Clock::time_point now);

    std::vector<float> CopyWindow() const;
    size_t WindowLength() const { return mWindow; }

    float Current() const;
    float WindowAverage() const;
    float Jitter() const;
    float LongRunAverage() const;  // -1 until the first refresh
    float LongRunChange() const;

private:
    const size_t mWindow;
    mutable std::mutex mMutex;
    std::deque<float> mSamples;
    float mCurrent = 0.0f;
    float mAverage = 0.0f;
    float mJitter = 0.0f;
    float mLongRun = -1.0f;
    float mLongRunChange = 0.0f;
    size_t mSinceRefresh = 0;
    double mLongRunSum = 0.0;
    size_t mLongRunCount = 0;
    bool mLongRunStarted = false;
    Clock::time_point mLongRunStart;
};
