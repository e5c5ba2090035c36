// The queues through which tracker receivers hand what their receive side got to the main
// thread: keyed frames (at most one record per key, stamped with the application frame of the
// latest arrival) and record batches. The receive side fills the current frame or batch under
// the device mutex; the main thread steps the queue once per device frame, also under the
// mutex, and reads the oldest queued entry without it, since only the main thread changes the
// queue itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

template <class Record>
struct TrackerFrame
{
    std::vector<Record> records;  // in order of first arrival
    uint32_t stamp = 0;           // application frame number of the latest record
};

template <class Record>
class KeyedFrameQueue
{
public:
    // Receive side, under the device mutex: the record replaces the one with the same key in
    // the current frame, else joins its end; the frame takes the stamp.
    template <class SameKey>
    void HandOver(const Record& record, SameKey sameKey, uint32_t frameNumber)
    {
        for (Record& r : current.records)
            if (sameKey(r, record))
            {
                r = record;
                current.stamp = frameNumber;
                return;
            }
        current.records.push_back(record);
        current.stamp = frameNumber;
    }
    // Receive side, under the device mutex: appends without a key and leaves the stamp alone.
    void Append(const Record& record) { current.records.push_back(record); }
    // The same, and the frame takes the stamp of this arrival.
    void Append(const Record& record, uint32_t frameNumber)
    {
        current.records.push_back(record);
        current.stamp = frameNumber;
    }

    // The device step: drops the oldest frame while more than `latency` are queued (one per
    // step), queues a copy of a non-empty current frame, empties the current frame.
    void Step(int latency)
    {
        stepLatency = latency;
        if (int(queued.size()) > latency) queued.pop_front();
        if (!current.records.empty())
        {
            if (hasQueued) arrivalGap = std::clamp<uint32_t>(current.stamp - lastQueuedStamp, 1, kMaxArrivalGap);
            lastQueuedStamp = current.stamp;
            hasQueued = true;
            queued.push_back(current);
        }
        current.records.clear();
    }
    // Frame start: the oldest frame goes once more than one frame passed since its stamp.
    // Behind a latency the queue is a delay line, which a running stream keeps full (the
    // readers take the frame that many steps old): its oldest frame goes once more frames
    // passed since the newest arrival (queued or still in the current frame) than the stream
    // leaves between its frames, so the line drains a frame at a time once the stream stops and
    // a stopped tracker is not read as current. A tracker slower than the frame rate (25 Hz in
    // a 60 fps show) leaves two or three frames between its own; taken for a stopped one there,
    // its line never filled, and every third frame read no tracker at all.
    void FrameStart(uint32_t frameNumber)
    {
        if (queued.empty()) return;
        uint32_t newest = queued.front().stamp;
        uint32_t wait = 1;
        if (stepLatency > 0)
        {
            newest = current.records.empty() ? queued.back().stamp : current.stamp;
            wait = arrivalGap;
        }
        if (uint32_t(frameNumber - newest) > wait) queued.pop_front();
    }
    // A reader took the oldest frame: it goes at the next frame start. Behind a latency the
    // device steps move the frames on, so a read takes nothing away: taken, each frame would
    // leave the queue as fast as the steps fill it, and the delay would never build up.
    void MarkOldestRead(uint32_t frameNumber)
    {
        if (!queued.empty() && stepLatency <= 0) queued.front().stamp = frameNumber - 2;
    }
    // Relayed data: replaces the first record of the oldest frame, or queues a frame of it.
    void TakeRelayed(const Record& record, uint32_t stamp)
    {
        if (!queued.empty() && !queued.front().records.empty())
            queued.front().records.front() = record;
        else if (!queued.empty())
            queued.front().records.push_back(record);
        else
            queued.push_back(TrackerFrame<Record>{{record}, stamp});
    }
    void Clear()
    {
        queued.clear();
        current.records.clear();
        hasQueued = false;
        arrivalGap = 1;
    }
    const TrackerFrame<Record>* Oldest() const { return queued.empty() ? nullptr : &queued.front(); }
    TrackerFrame<Record>* Oldest() { return queued.empty() ? nullptr : &queued.front(); }
    // The record of the oldest frame whose idOf(record) is `id`, without marking it read; null
    // for a negative id or when there is none.
    template <class IdOf>
    const Record* FindInOldest(int id, IdOf idOf) const
    {
        const TrackerFrame<Record>* oldest = Oldest();
        if (id < 0 || !oldest) return nullptr;
        for (const Record& r : oldest->records)
            if (idOf(r) == id) return &r;
        return nullptr;
    }
    size_t QueuedCount() const { return queued.size(); }

    TrackerFrame<Record> current;
    std::deque<TrackerFrame<Record>> queued;  // oldest first

private:
    // A pause is no frame interval: after one the wait is held to this many frames (a 10 Hz
    // tracker in a 60 fps show), so a tracker that stops after a pause is soon read as none.
    static constexpr uint32_t kMaxArrivalGap = 6;

    int stepLatency = 0;        // the latency of the last device step
    bool hasQueued = false;     // a frame was queued since the queue was made or cleared
    uint32_t lastQueuedStamp = 0;
    uint32_t arrivalGap = 1;    // application frames between the last two frames queued
};

template <class Record>
class RecordBatchQueue
{
public:
    // Receive side, under the device mutex.
    void HandOver(const Record& record) { current.push_back(record); }
    // The device step: drops the oldest batch while more than `latency` are queued (one per
    // step; main thread only, no lock), then under the mutex queues the current batch, also an
    // empty one, and empties it.
    void Step(int latency, std::mutex& deviceMutex)
    {
        if (latency < int(queued.size())) queued.pop_front();
        std::lock_guard<std::mutex> lock(deviceMutex);
        queued.push_back(current);
        current.clear();
    }
    void Clear()
    {
        queued.clear();
        current.clear();
    }
    const std::vector<Record>* Oldest() const { return queued.empty() ? nullptr : &queued.front(); }
    // The first record of the oldest batch; null when there is none.
    const Record* OldestFirst() const
    {
        const std::vector<Record>* oldest = Oldest();
        return oldest && !oldest->empty() ? &oldest->front() : nullptr;
    }
    size_t QueuedCount() const { return queued.size(); }

    std::vector<Record> current;
    std::deque<std::vector<Record>> queued;
};
