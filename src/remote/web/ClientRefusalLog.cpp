/*
 * Public calls lock mMutex and work on one window's counters; no timer runs, so a window's end is
 * noticed only when Note or Flush is next called.
 */
#include "remote/web/ClientRefusalLog.h"

#include "core/util/LogMessage.h"

namespace
{
constexpr std::int64_t kWindowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(ClientRefusalLog::kWindow).count();
}

ClientRefusalLog::~ClientRefusalLog()
{
    std::lock_guard<std::mutex> lock(mMutex);
    SayHeldBack();
}

bool ClientRefusalLog::Note(int level, const std::string& line)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const std::int64_t now = mClock.NowNs();
    if (!mWindowOpen || now - mWindowStartNs >= kWindowNs)
    {
        SayHeldBack();
        mWindowOpen = true;
        mWindowStartNs = now;
        mLogged = 0;
    }
    // Of 25 lines in one window, 10 are logged and 15 counted; the first Note or Flush at least 10
    // s after its start reports 15.
    if (mLogged >= kLinesPerWindow)
    {
        ++mHeldBack;
        return false;
    }
    ++mLogged;
    LogMessage("WebUI", level, "%s", line.c_str());
    return true;
}

bool ClientRefusalLog::Flush()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The window itself is left as it is; the next Note opens a new one.
    if (mHeldBack == 0 || mClock.NowNs() - mWindowStartNs < kWindowNs) return false;
    SayHeldBack();
    return true;
}

// Must not lock mMutex itself, as std::mutex is not recursive.
void ClientRefusalLog::SayHeldBack()
{
    if (mHeldBack == 0) return;
    LogMessage("WebUI", LogLevel_Warning,
               "%zu more clients were refused or dropped within %lld s; only the first %zu were logged one by one",
               mHeldBack, static_cast<long long>(kWindow.count()), kLinesPerWindow);
    mHeldBack = 0;
}
