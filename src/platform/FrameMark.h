// A small file that the running program rewrites at the end of every main-window frame: the
// frame's number, the interface clock and the input the interface has taken in so far. A tool
// that drives the program (a test's X input) reads it to wait on frames the program has drawn
// rather than on the wall clock, and to see what the program made of its input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vxplatform
{
struct FrameMarkRecord
{
    uint64_t frame = 0;             // main-window frames drawn
    double uiSeconds = 0.0;         // the interface's clock in that frame
    float doubleClickSeconds = 0.0f;  // the longest gap between a double-click's presses
    float mouseX = 0.0f, mouseY = 0.0f;  // the pointer as the frame saw it (window pixels)
    // Input events taken in since the start, each kind counted apart.
    uint32_t mouseDowns = 0, mouseUps = 0, wheels = 0, keyDowns = 0, keyUps = 0, characters = 0;
    // Frames whose interface saw a left double-click, and the interface-clock gap between the
    // last two left presses it saw.
    uint32_t doubleClicks = 0;
    float lastPressGap = 0.0f;
    // 1 while the program loads a project or holds its interface behind its "Please wait"
    // popup: input then reaches nothing.
    uint32_t busy = 0;
    // The application's frame number in that frame: a frame-sync follower's is its Primary's.
    uint64_t applicationFrame = 0;
    // This machine's role in its cluster in that frame (0 Primary, 1 Secondary, 2 Backup,
    // 3 Editor), -1 while the project has the cluster off: a tool watching a rig sees at every
    // frame which machines lead it.
    int32_t clusterRole = -1;
    // Key changes taken in but held for a later frame (the interface takes one change per key a
    // frame): a tool that typed waits for none to be left before its next key.
    uint32_t keysWaiting = 0;
};

// The program's side. Writes are lock-free: a reader never waits on a frame, and retries a
// record it caught half-written.
class FrameMarkWriter
{
public:
    // Creates (or empties) the file. Null, with a log line, when it cannot be made.
    static std::unique_ptr<FrameMarkWriter> Create(const std::filesystem::path& file);
    ~FrameMarkWriter();
    FrameMarkWriter(const FrameMarkWriter&) = delete;
    FrameMarkWriter& operator=(const FrameMarkWriter&) = delete;

    void Write(const FrameMarkRecord& record);

private:
    explicit FrameMarkWriter(void* block) : mBlock(block) {}
    void* mBlock = nullptr;
};

// The driving tool's side: maps the file once it exists.
class FrameMarkReader
{
public:
    FrameMarkReader() = default;
    ~FrameMarkReader();
    FrameMarkReader(const FrameMarkReader&) = delete;
    FrameMarkReader& operator=(const FrameMarkReader&) = delete;

    // False while the file is not there yet (the program has not reached its first frame).
    bool Open(const std::filesystem::path& file);
    bool IsOpen() const { return mBlock != nullptr; }
    // The last whole record; false before the program wrote its first.
    bool Read(FrameMarkRecord& record) const;

private:
    void* mBlock = nullptr;
};
}
