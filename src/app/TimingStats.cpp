#include "app/TimingStats.h"

#include <cmath>
#include <numeric>

TimingStats::TimingStats(size_t window) : mWindow(window == 0 ? 1 : window) {}

void TimingStats::AddSample(float value, Clock::time_point now)
{
    std::lock_guard lock(mMutex);
    if (mSamples.size() >= mWindow) mSamples.pop_front();
    mSamples.push_back(value);
    mCurrent = value;
    if (++mSinceRefresh >= 15)
    {
        mSinceRefresh = 0;
        float avg = std::accumulate(mSamples.begin(), mSamples.end(), 0.0f) / static_cast<float>(mSamples.size());
        mJitter = std::fabs(avg - mAverage);
        mAverage = avg;
    }
    if (!mLongRunStarted)
    {
        mLongRunStarted = true;
        mLongRunStart = now;
    }
    mLongRunSum += value;
    ++mLongRunCount;
    if (now - mLongRunStart > std::chrono::seconds(10))
    {
        float longRun = static_cast<float>(mLongRunSum / static_cast<double>(mLongRunCount));
        mLongRunChange = mLongRun < 0.0f ? 0.0f : longRun - mLongRun;
        mLongRun = longRun;
        mLongRunSum = 0.0;
        mLongRunCount = 0;
        mLongRunStart = now;
    }
}

std::vector<float> TimingStats::CopyWindow() const
{
    std::lock_guard lock(mMutex);
    return std::vector<float>(mSamples.begin(), mSamples.end());
}

float TimingStats::Current() const
{
    std::lock_guard lock(mMutex);
    return mCurrent;
}
float TimingStats::WindowAverage() const
{
    std::lock_guard lock(mMutex);
    return mAverage;
}
float TimingStats::Jitter() const
{
    std::lock_guard lock(mMutex);
    return mJitter;
}
float TimingStats::LongRunAverage() const
{
    std::lock_guard lock(mMutex);
    return mLongRun;
}
float TimingStats::LongRunChange() const
{
    std::lock_guard lock(mMutex);
    return mLongRunChange;
}
