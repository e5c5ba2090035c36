// A bounded ring between the decoder thread (the only producer) and the render thread: the
// producer pushes at the write index and waits a bounded time for room, then drops the oldest
// entry; the consumer takes or drops at the read index and never blocks. The ring holds at most
// capacity - 1 entries. How a slot is filled, emptied and freed is given by the element's
// operations, so the same ring carries decoded AVFrame pointers (referenced, not copied) and
// shared HpAVPacket records (whose buffers stay in their slot for reuse).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

template <typename T>
class FrameRing
{
public:
    struct Ops
    {
        std::function<T()> create;                                 // a fresh slot
        std::function<void(T*)> destroy;                           // frees a slot's element
        std::function<void(T& destination, const T& source)> copy;  // into a slot, or out of one
        std::function<void(T& slot)> release;                      // empties a slot after take/drop
    };

    // What the consumer does with the oldest entry after looking at it.
    enum class Decision
    {
        Keep,  // leave it in the ring and stop
        Take,  // copy it out and release it
        Drop,  // release it without copying
    };

    static constexpr int kDefaultTimeoutMs = 500;

    FrameRing(int capacity, Ops ops, int timeoutMs = kDefaultTimeoutMs) : m_ops(std::move(ops))
    {
        Build(capacity, timeoutMs);
    }
    ~FrameRing() { DestroySlots(); }
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    int Capacity() const { return m_capacity.load(); }
    int TimeoutMs() const { return m_timeoutMs.load(); }
    // Entries held now. Read without the lock: a stale answer only delays by one wake-up.
    int Count() const
    {
        const int n = m_capacity.load();
        return ((m_write.load() - m_read.load()) % n + n) % n;
    }
    bool Empty() const { return m_read.load() == m_write.load(); }
    bool Full() const { return Count() == m_capacity.load() - 1; }

    // Producer only. Waits while the ring is full, each wait at most the time-out, and gives up
    // after a wait that timed out; a ring still full then loses its oldest entry.
    void Push(const T& entry)
    {
        std::unique_lock lock(m_mutex);
        while (FullLocked() && m_timeoutMs.load() > 0)
        {
            if (m_room.wait_for(lock, std::chrono::milliseconds(m_timeoutMs.load())) == std::cv_status::timeout)
                break;
        }
        if (FullLocked() && !EmptyLocked())
            ReleaseOldestLocked();
        if (FullLocked())
            return;  // a ring of one slot holds nothing
        T& slot = m_slots[m_write.load()];
        if (!(slot == entry))
            m_ops.copy(slot, entry);
        m_write.store((m_write.load() + 1) % m_capacity.load());
    }

    // Releases the oldest entry; false when the ring is empty.
    bool DropOldest()
    {
        std::lock_guard lock(m_mutex);
        if (EmptyLocked())
            return false;
        ReleaseOldestLocked();
        return true;
    }

    // Copies the oldest entry into out and releases it; false when the ring is empty.
    bool Pop(T& out)
    {
        std::lock_guard lock(m_mutex);
        if (EmptyLocked())
            return false;
        m_ops.copy(out, m_slots[m_read.load()]);
        ReleaseOldestLocked();
        return true;
    }

    // Looks at the oldest entry and acts on the decision in one step under the lock, so that a
    // flush between looking and taking cannot hand out an entry nobody looked at. Returns
    // false when the ring is empty (decide is not called).
    bool Examine(const std::function<Decision(const T& oldest)>& decide, T& out, Decision& decision)
    {
        std::lock_guard lock(m_mutex);
        if (EmptyLocked())
            return false;
        decision = decide(m_slots[m_read.load()]);
        if (decision == Decision::Take)
            m_ops.copy(out, m_slots[m_read.load()]);
        if (decision != Decision::Keep)
            ReleaseOldestLocked();
        return true;
    }

    // Releases every entry and starts over at slot 0; a producer waiting for room goes on.
    void Flush()
    {
        std::lock_guard lock(m_mutex);
        for (int i = m_read.load(); i != m_write.load(); i = (i + 1) % m_capacity.load())
            m_ops.release(m_slots[i]);
        m_read.store(0);
        m_write.store(0);
        m_room.notify_all();
    }

    // Producer only: runs f on the slot the next push will fill (never an entry), under the
    // lock, so the producer can reuse what the slot still holds.
    void WithWriteSlot(const std::function<void(T& slot)>& f)
    {
        std::lock_guard lock(m_mutex);
        f(m_slots[m_write.load()]);
    }

    // Frees every slot and builds the ring anew with another capacity and time-out.
    void Rebuild(int capacity, int timeoutMs)
    {
        std::lock_guard lock(m_mutex);
        DestroySlots();
        Build(capacity, timeoutMs);
        m_room.notify_all();
    }

private:
    bool EmptyLocked() const { return m_read.load() == m_write.load(); }
    bool FullLocked() const { return Count() == m_capacity.load() - 1; }

    void ReleaseOldestLocked()
    {
        m_ops.release(m_slots[m_read.load()]);
        m_read.store((m_read.load() + 1) % m_capacity.load());
        m_room.notify_all();
    }

    void Build(int capacity, int timeoutMs)
    {
        const int n = std::max(1, capacity);
        m_slots.clear();
        m_slots.reserve(n);
        for (int i = 0; i < n; ++i)
            m_slots.push_back(m_ops.create ? m_ops.create() : T{});
        m_capacity.store(n);
        m_timeoutMs.store(timeoutMs);
        m_read.store(0);
        m_write.store(0);
    }

    void DestroySlots()
    {
        if (m_ops.destroy)
            for (T& slot : m_slots)
                m_ops.destroy(&slot);
        m_slots.clear();
    }

    Ops m_ops;
    std::atomic<int> m_timeoutMs{kDefaultTimeoutMs};
    std::atomic<int> m_capacity{1};
    std::condition_variable m_room;
    std::mutex m_mutex;
    std::vector<T> m_slots;
    std::atomic<int> m_read{0};
    std::atomic<int> m_write{0};
};
