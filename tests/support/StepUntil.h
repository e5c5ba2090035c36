// Repeats a frame step until a condition holds. Work that finishes on another thread (pattern
// workers, calibration runs) takes as many frames as that thread's pace allows on a busy
// machine, so a fixed number of steps is no bound; the generous time limit only keeps a broken
// run from hanging the suite.
#pragma once

#include <chrono>
#include <thread>

namespace vxtest
{
template <typename Done, typename Step>
bool StepUntil(Done done, Step step, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::yield();
    }
    return true;
}
}  // namespace vxtest
