// The receive queue of the TCP and UDP receivers: texts in arrival order, read one per frame
// by the read nodes. The receive thread appends, the main thread reads and retires; both under
// the queue's own mutex. The queue is bounded: a peer that sends faster than one text a frame
// can be read loses the texts that do not fit (counted), never the program's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct QueuedText
{
    std::string text;
    // The frame number when queued; the frame number minus 2 once read.
    int64_t frame = 0;
};

class TextReceiveQueue
{
public:
    static constexpr std::size_t kDefaultLimit = 1024;

    // False (the text is dropped and counted) when the queue is full.
    bool Push(std::string text, int64_t frame);
    // The oldest text, marked as read (it leaves at the next Retire); "" when empty. Every call
    // in one frame returns the same text, also when a text arrives between two calls.
    std::string Pop(int64_t frame);
    // Once a frame: the oldest entry leaves when its frame is neither this one nor the one
    // before (at most one a frame).
    void Retire(int64_t frame);

    std::size_t Size() const;
    // Texts dropped because the queue was full, since the last call.
    std::size_t TakeDropped();
    void Clear();

    std::size_t limit = kDefaultLimit;

private:
    mutable std::mutex mMutex;
    std::deque<QueuedText> mEntries;
    std::size_t mDropped = 0;
    static constexpr int64_t kNoFrame = INT64_MIN;
    // The frame whose first read found the queue empty, until the next Retire.
    int64_t mEmptyReadFrame = kNoFrame;
};
