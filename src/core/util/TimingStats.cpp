#include "core/util/TimingStats.h"

#include <cmath>
#include <numeric>

static_assert(std::atomic<float>::is_always_lock_free, "readers load the published values without the lock");

TimingStats::TimingStats(std::size_t window, const SteadyClock* clock)
    : mClock(clock ? *clock : SteadyClock::Real()), mWindowSize(window == 0 ? 1 : window)
{
    // Erase-and-append on a vector of at most the window size: no allocation once it is full.
    mWindow.reserve(mWindowSize);
}

void TimingStats::AddSampleAt(float value, int64_t nowNs)
{
    std::lock_guard lock(mMutex);
    while (mWindow.size() >= mWindowSize) mWindow.erase(mWindow.begin());
    mWindow.push_back(value);
    mCurrent.store(value, std::memory_order_relaxed);

    mLongCount += 1.0f;
    mLongSum += value;
    const float longAverage = mLongAverage.load(std::memory_order_relaxed);
    if (longAverage == -1.0f || (nowNs - mLastLongRefresh) / 1'000'000'000 > 10)
    {
        const float previous = longAverage == -1.0f ? 0.0f : longAverage;
        const float next = mLongSum / mLongCount;
        mLongAverage.store(next, std::memory_order_relaxed);
        mLongChange.store(next - previous, std::memory_order_relaxed);
        mLongSum = 0.0f;
        mLongCount = 0.0f;
        mLastLongRefresh = nowNs;
    }

    if (mSampleCounter != 0 && mSampleCounter % 15 == 0)
    {
        // The sum of the samples held, taken afresh: a running float sum that gained and lost one
        // huge sample (or a NaN) had rounded away every small one beside it, and kept the
        // average wrong for good after that sample had left the window.
        const double sum = std::accumulate(mWindow.begin(), mWindow.end(), 0.0);
        const float previous = mWindowAverage.load(std::memory_order_relaxed);
        const float next = static_cast<float>(sum / static_cast<double>(mWindowSize));
        mWindowAverage.store(next, std::memory_order_relaxed);
        mWindowChange.store(std::fabs(previous - next), std::memory_order_relaxed);
        mSampleCounter = 0;
    }
    ++mSampleCounter;
}

std::vector<float> TimingStats::CopyWindow() const
{
    std::lock_guard lock(mMutex);
    return mWindow;
}
