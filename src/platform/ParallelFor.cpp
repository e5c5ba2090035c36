// The worker pool behind ParallelFor: started on first use, stopped and joined at exit.
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vxplatform
{
namespace
{
// One loop in flight. Every participant takes the next unstarted part until none is left, so a
// part that no worker got to in time is run by the caller instead of waited for.
struct Loop
{
    const std::function<void(std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr error;

    void RunParts()
    {
        for (;;)
        {
            const std::size_t part = next.fetch_add(1);
            if (part >= parts) return;
            const std::size_t base = count / parts, extra = count % parts;
            const std::size_t begin = part * base + std::min(part, extra);
            const std::size_t end = begin + base + (part < extra ? 1 : 0);
            try
            {
                for (std::size_t i = begin; i < end; ++i) (*body)(i);
            }
            catch (...)
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error) error = std::current_exception();
            }
            if (done.fetch_add(1) + 1 == parts)
            {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

class WorkerPool
{
public:
    WorkerPool()
    {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < hardware; ++i) m_threads.emplace_back([this] { Work(); });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    std::size_t Workers() const { return m_threads.size(); }

    void Post(const std::shared_ptr<Loop>& loop, std::size_t helpers)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::size_t i = 0; i < helpers; ++i) m_queue.push_back(loop);
        }
        if (helpers == 1)
            m_wake.notify_one();
        else
            m_wake.notify_all();
    }

private:
    void Work()
    {
        for (;;)
        {
            std::shared_ptr<Loop> loop;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop) return;
                loop = std::move(m_queue.front());
                m_queue.pop_front();
            }
            loop->RunParts();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Loop>> m_queue;
    bool m_stop = false;
};

WorkerPool& Pool()
{
    static WorkerPool pool;
    return pool;
}
}  // namespace

std::size_t ParallelForThreads() { return Pool().Workers() + 1; }

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body)
{
    if (count == 0) return;
    if (count == 1)
    {
        body(0);
        return;
    }
    WorkerPool& pool = Pool();
    auto loop = std::make_shared<Loop>();
    loop->body = &body;
    loop->count = count;
    loop->parts = std::min(count, pool.Workers() + 1);
    if (loop->parts > 1) pool.Post(loop, loop->parts - 1);
    loop->RunParts();
    {
        std::unique_lock<std::mutex> lock(loop->mutex);
        loop->finished.wait(lock, [&] { return loop->done.load() == loop->parts; });
    }
    if (loop->error) std::rethrow_exception(loop->error);
}
}  // namespace vxplatform
