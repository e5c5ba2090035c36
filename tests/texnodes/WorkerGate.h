// A gate for a worker's operation, for the tests of the image nodes' workers: the operation
// waits at the gate until the test opens it, and a watchdog opens it should the test's own step
// wait for the worker, so that such a node fails its checks instead of hanging the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace texturetest
{
// An operation that does not end until the test opens the gate: one that OpenCV cannot cut short
// (a flow asked for millions of iterations) looks like this to the node.
struct Gate
{
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        wake.notify_all();
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
};

// The operation's side: counts its entry, waits for the gate, counts its exit around `body`.
template <class Body>
void PassThroughGate(Gate& gate, Body&& body)
{
    ++gate.entered;
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.wake.wait(lock, [&gate] { return gate.open; });
    }
    body();
    ++gate.left;
}

// Opens the gate if the test's own step is still waiting after a long while: a node that waits
// for its worker then fails its checks instead of hanging the run.
struct GateOpener
{
    explicit GateOpener(std::shared_ptr<Gate> gate)
        : thread([gate, this] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_for(lock, std::chrono::seconds(20), [this] { return done; })) gate->Open();
          })
    {
    }
    ~GateOpener()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

inline void WaitFor(const std::atomic<int>& count, int value)
{
    while (count.load() < value) std::this_thread::yield();
}

}  // namespace texturetest
