// What the WebUI server tells the log about the clients it refuses or drops: one line each,
// with the client's address, but only so many in a stretch of time. Past that the lines are
// counted and their number is said once the stretch has passed, so that a flood of garbage
// requests leaves a handful of lines rather than thousands. Safe to use from any thread.
#pragma once

#include "core/util/SteadyClock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class ClientRefusalLog
{
public:
    // Lines logged one by one in each window; the window starts with the first line after
    // the previous one has passed.
    static constexpr std::size_t kLinesPerWindow = 10;
    static constexpr std::chrono::seconds kWindow{10};

    explicit ClientRefusalLog(const SteadyClock& clock = SteadyClock::Real()) : mClock(clock) {}
    // Says the count of lines still held back.
    ~ClientRefusalLog();
    ClientRefusalLog(const ClientRefusalLog&) = delete;
    ClientRefusalLog& operator=(const ClientRefusalLog&) = delete;

    // Logs the line under "WebUI" at the level while the window has lines left, else counts
    // it; true when it was logged.
    bool Note(int level, const std::string& line);
    // Once the window in which lines were held back has passed, logs how many; true when it did.
    bool Flush();

private:
    void SayHeldBack();  // with the lock held

    const SteadyClock& mClock;
    std::mutex mMutex;
    bool mWindowOpen = false;
    std::int64_t mWindowStartNs = 0;
    std::size_t mLogged = 0;
    std::size_t mHeldBack = 0;
};
