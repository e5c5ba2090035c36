// Steps on threads of their own that a stop does not wait for; see the header.
#include "calibration/okul/OkulDetachedStep.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// What the step's thread and the waiting thread share; the step's thread keeps it alive for as
// long as it runs, whoever waited for it having gone.
struct DetachedStep
{
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
};

// Trivially destructible: a step still running while the program ends never meets a destroyed
// counter.
std::atomic<int> g_running{0};
}  // namespace

int OkulDetachedStepsRunning() { return g_running.load(); }

void LetGoOkulDetached(std::shared_ptr<void> held)
{
    if (!held) return;
    g_running.fetch_add(1);
    try
    {
        std::thread([held = std::move(held)]() mutable {
            held.reset();
            g_running.fetch_sub(1);
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: it goes here (the thread's copy went with the failed start).
        g_running.fetch_sub(1);
    }
}

bool RunOkulStepUnlessStopped(std::function<void()> step, const std::function<bool()>& stopped)
{
    if (!stopped)
    {
        step();
        return true;
    }
    if (stopped()) return false;
    auto state = std::make_shared<DetachedStep>();
    state->body = std::move(step);
    g_running.fetch_add(1);
    try
    {
        std::thread([state] {
            try
            {
                state->body();
            }
            catch (...)
            {
                state->failure = std::current_exception();
            }
            // What the step held goes now, on its own thread.
            state->body = nullptr;
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
            g_running.fetch_sub(1);
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the step runs here, as a plain call.
        g_running.fetch_sub(1);
        std::function<void()> body = std::move(state->body);
        body();
        return true;
    }
    std::unique_lock lock(state->mutex);
    while (!state->ended.wait_for(lock, std::chrono::milliseconds(1), [&] { return state->done; }))
    {
        lock.unlock();
        if (stopped()) return false;
        lock.lock();
    }
    if (state->failure) std::rethrow_exception(state->failure);
    return true;
}
