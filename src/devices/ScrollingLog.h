// The small text log every device shows in its "Data" view: what it received or sent and its
// own error lines. Receive threads append; the main thread draws it inside the owner's panel.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct ImGuiTextFilter;

class ScrollingLog
{
public:
    ScrollingLog();
    ~ScrollingLog();
    ScrollingLog(const ScrollingLog&) = delete;
    ScrollingLog& operator=(const ScrollingLog&) = delete;

    // printf-style append from any thread. Once the text is longer than Limit the next append
    // empties the log first, so a device log shows its latest batch.
    void AppendLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties the text and the line starts (owners do this when a device opens).
    void Clear();
    // Main thread: "Clear", "Pause"/"Resume" and "Filter" when showControls, then the lines.
    void Draw(bool showControls);

    // A copy of the text and of its line starts, taken together under the lock.
    void Snapshot(std::string& text, std::vector<int>& lineStarts) const;
    std::string Text() const;

    int Limit = 256;
    float Height = 196.0f;  // 0 fills the rest of the window
    // Appends are taken only while set; flipped on the main thread, read by writers.
    std::atomic<bool> Running{true};

private:
    void ClearLocked();

    mutable std::mutex mMutex;
    std::string mText;
    std::vector<int> mLineStarts{0};
    ImGuiTextFilter* mFilter = nullptr;
};
