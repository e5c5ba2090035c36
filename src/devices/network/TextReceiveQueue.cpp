#include "devices/network/TextReceiveQueue.h"


bool TextReceiveQueue::Push(std::string text, int64_t frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mEntries.size() >= limit)
    {
        ++mDropped;
        return false;
    }
    mEntries.push_back({std::move(text), frame});
    return true;
}

std::string TextReceiveQueue::Pop(int64_t frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A text that arrives after this frame's first read found nothing waits for the next frame,
    // so that every reader of one frame gets the same text.
    if (mEntries.empty() || mEmptyReadFrame == frame)
    {
        mEmptyReadFrame = frame;
        return std::string();
    }
    mEntries.front().frame = frame - 2;
    return mEntries.front().text;
}

void TextReceiveQueue::Retire(int64_t frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const bool missedByTheReads = mEmptyReadFrame != kNoFrame;
    mEmptyReadFrame = kNoFrame;
    if (mEntries.empty()) return;
    // Whatever waits now arrived after the last frame's reads found the queue empty, however
    // early its receive thread stamped it: it counts as queued in that frame, so it is read.
    if (missedByTheReads && mEntries.front().frame < frame - 1) mEntries.front().frame = frame - 1;
    const int64_t queued = mEntries.front().frame;
    if (queued != frame && queued != frame - 1) mEntries.pop_front();
}

std::size_t TextReceiveQueue::Size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}

std::size_t TextReceiveQueue::TakeDropped()
{
    std::lock_guard<std::mutex> lock(mMutex);
    const std::size_t dropped = mDropped;
    mDropped = 0;
    return dropped;
}

void TextReceiveQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.clear();
    mEmptyReadFrame = kNoFrame;
}
