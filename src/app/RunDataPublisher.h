// The run-status record other programs on this machine read from the shared block
// "VXRunShData": frame number, project file, cluster role and display geometry, rewritten
// every 5 seconds by a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxplatform
{
class SharedMemory;
}

struct RunStatusDisplay
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The main thread's values for the record, copied into the publisher each frame so that the
// thread never reads main-thread data directly.
struct RunStatusSnapshot
{
    bool hasLocalMachine = false;  // no local machine entry: nothing is published
    std::string projectPath;       // empty: "Untitled"
    int32_t role = 0;              // 0 Primary, 1 Secondary, 2 Backup, 3 Editor
    bool vornetEnabled = false;
    std::vector<RunStatusDisplay> displays;
};

// The snapshot of this frame on the main thread: the local machine entry's role from the
// machine list, the rest as given.
RunStatusSnapshot CaptureRunStatus(const std::string& projectPath, bool vornetEnabled,
                                   std::vector<RunStatusDisplay> displays);

// Appends the record to text; false, writing nothing, without a local machine entry.
bool BuildRunStatusJson(std::string& text, int64_t frameNumber, const RunStatusSnapshot& snapshot);

class RunDataPublisher
{
public:
    static constexpr const char* kBlockName = "VXRunShData";
    static constexpr size_t kBlockSize = 5120;
    // The longest a cycle waits for the block's lock that a reading program holds.
    static constexpr std::chrono::milliseconds kLockWait{250};

    // frameNumber is read by the thread (the run loop's atomic frame counter). blockName can
    // be changed so that tests do not meet a running program's block.
    explicit RunDataPublisher(std::function<int64_t()> frameNumber, std::string blockName = kBlockName,
                              std::chrono::milliseconds period = std::chrono::milliseconds(5000));
    ~RunDataPublisher();  // Stop()
    RunDataPublisher(const RunDataPublisher&) = delete;
    RunDataPublisher& operator=(const RunDataPublisher&) = delete;

    // Creates the shared block when there is none yet (start-up, before the first Poll).
    // False when it failed; the publisher then writes nothing in this run.
    bool CreateBlock();

    // Per-frame step: hands over the snapshot, starts the thread when there is none and joins
    // a thread whose task has ended (after an exception) so that the next frame starts anew.
    void Poll(const RunStatusSnapshot& snapshot);

    void SetSnapshot(const RunStatusSnapshot& snapshot);
    void Start();

    // Ends the thread at once (wakes it from its wait) and joins it. Shut-down calls it.
    void Stop();

    // One cycle on the calling thread: build and write the record. True when written; false
    // also when a reader kept the block's lock (the next cycle writes again).
    bool PublishOnce();

    // Wakes the thread for an early cycle (tests).
    void WakeNow();

    bool IsThreadRunning() const { return mThread != nullptr; }
    uint64_t PublishCount() const;
    // Blocks until at least count records have been written or the thread stops (tests).
    bool WaitForPublishCount(uint64_t count, std::chrono::milliseconds limit);
    const vxplatform::SharedMemory* Block() const
    {
        std::lock_guard lock(mMutex);
        return mBlock.get();
    }

private:
    void PublishLoop();

    std::function<int64_t()> mFrameNumber;
    std::string mBlockName;
    std::chrono::milliseconds mPeriod;

    std::unique_ptr<vxplatform::SharedMemory> mBlock;
    std::unique_ptr<std::thread> mThread;
    std::future<void> mCompletion;

    mutable std::mutex mMutex;  // guards everything below
    std::condition_variable mWake;
    RunStatusSnapshot mSnapshot;
    bool mStopRequested = false;
    bool mWakeRequested = false;
    bool mBlockBroken = false;
    uint64_t mPublishCount = 0;
    std::condition_variable mPublished;
};
