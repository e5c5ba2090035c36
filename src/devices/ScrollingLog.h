// The small text log of a device's "Data" view: what it received or sent and its own error
// lines. Writers may be receive threads; drawing is on the main thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class ScrollingLog
{
public:
    ScrollingLog();

    // printf-style append, from any thread; nothing while paused. A log already longer than
    // Limit is emptied first.
    void AppendLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties the text (owners do this when a device opens).
    void Clear();
    // The whole text, under the mutex.
    std::string Text() const;
    // "Clear", "Pause"/"Resume" and "Filter" when showControls, then the lines.
    void Draw(bool showControls);

    int Limit = 256;
    float Height = 196.0f;
    std::atomic<bool> Running{true};

private:
    mutable std::mutex mMutex;
    std::string mText;
    std::vector<int> mLineStarts;
    char mFilter[256] = {};
};
