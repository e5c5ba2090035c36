// Steps on threads of their own that a stop does not wait for; see the header.
#include "calibration/okul/OkulDetachedStep.h"

#include <opencv2/imgcodecs.hpp>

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
            // Off the count before its end is handed over: once the waiting thread goes on, the
            // count never holds a step whose end its caller has taken.
            g_running.fetch_sub(1);
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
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

OkulImageWrite WriteOkulImageUnlessStopped(const std::string& file, const cv::Mat& image,
                                           const std::function<bool()>& stopped)
{
    // The step's own copy of what it reports: the caller may have gone on before it ends.
    auto outcome = std::make_shared<OkulImageWrite>();
    const bool ended = RunOkulStepUnlessStopped(
        [outcome, file, image] {
            try
            {
                outcome->written = cv::imwrite(file, image);
            }
            catch (const cv::Exception& e)
            {
                outcome->written = false;
                outcome->error = e.what();
            }
        },
        stopped);
    if (!ended) return OkulImageWrite{};
    OkulImageWrite result = *outcome;
    result.ended = true;
    return result;
}

bool ReadOkulGreyImageUnlessStopped(const std::string& file, cv::Mat& image, const std::function<bool()>& stopped)
{
    auto read = std::make_shared<cv::Mat>();
    const bool ended = RunOkulStepUnlessStopped(
        [read, file] {
            try
            {
                *read = cv::imread(file, cv::IMREAD_GRAYSCALE);
            }
            catch (const cv::Exception&)
            {
                read->release();
            }
        },
        stopped);
    if (!ended) return false;
    image = *read;
    return true;
}
