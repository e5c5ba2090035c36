// The data log of the TCP, UDP and TUIO devices: what they received or sent and their own error
// lines. Receive threads append; the main thread draws it in the device's "Data" section. It
// keeps the device log's calls (AppendLine, Clear, Text, Running, Draw), so these devices move to
// the shared ScrollingLog by changing the one alias below.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

class NetworkDeviceLog
{
public:
    // printf-style append from any thread; past Limit characters the next append empties the
    // log first, so the log shows the latest batch.
    void AppendLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Clear();
    std::string Text() const;
    // Main thread: the lines in a scrolling child of Height pixels.
    void Draw(bool showControls);

    size_t Limit = 4096;
    float Height = 196.0f;
    std::atomic<bool> Running{true};

private:
    mutable std::mutex mMutex;
    std::string mText;
};

using NetworkLog = NetworkDeviceLog;
