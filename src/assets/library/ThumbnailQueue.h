// Video thumbnails: jobs that have the media tools grab one frame of a video into a ".jpg" (at
// most 512 pixels wide) in the cache's "videoThumbs" folder. The grabs run on a small fixed
// pool of worker threads owned by the queue, never on a thread per request; results are
// handed to the main thread under the lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ThumbnailJob
{
    static constexpr int kRunning = 4;
    static constexpr int kWritten = 5;
    static constexpr int kFailed = 6;

    int32_t state = 0;  // any other value: not started yet
    std::filesystem::path sourcePath;
    std::filesystem::path thumbnailPath;  // set when the job ends
    int32_t objectId = 0;
    int32_t seconds = 0;
};

// One grab: the video and the time of its frame in whole seconds.
struct ThumbnailRequest
{
    std::filesystem::path source;
    int32_t seconds = 0;
};

using ThumbnailReceiver = std::function<void(const std::filesystem::path& source, const std::filesystem::path& thumbnail)>;

// The body of one grab on a worker thread: a media profiler with the media tools (those
// beside the executable, else the system's) finds the source's thumbnail in the cache or
// makes it at the request's time (a negative time counts as 0), and tells the receiver the
// source and the thumbnail's path, empty when the tools could not run; whether the file
// was written is for the receiver to check. Touches no project data.
void MakeVideoThumbnail(const ThumbnailRequest& request, const ThumbnailReceiver& receiver);

class ThumbnailQueue
{
public:
    static constexpr int kWorkerCount = 2;

    ThumbnailQueue();
    ~ThumbnailQueue();  // as Stop
    // Lets running grabs end (their results still reach `generated`), drops queued ones and
    // joins the workers; after it no callback of the queue runs.
    void Stop();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // Adds a job in the not-started state.
    void Add(const std::filesystem::path& source, int32_t objectId, int32_t seconds);
    // Starts the front job when it has not started yet (the per-frame step).
    void StartFrontJob();
    // The worker's result for a source: stored in the first job for that source only.
    void Complete(const std::filesystem::path& source, const std::filesystem::path& thumbnail);
    // Finished jobs (written or failed) taken out of the queue, for the caller to apply.
    std::vector<ThumbnailJob> TakeFinished();
    // A copy of the queue as it is now.
    std::vector<ThumbnailJob> Snapshot() const;
    bool Empty() const;
    // A copy of the front job; false when the queue is empty.
    bool Front(ThumbnailJob& job) const;
    // Takes the front job out when it has finished (written or failed); false otherwise.
    bool TakeFrontIfFinished(ThumbnailJob& job);
    // Waits until no grab is queued or running (tests and shut-down).
    void WaitIdle();

    // Told on the worker thread when a grab ended (the assets controller's thumbnailGenerated).
    ThumbnailReceiver generated;

private:
    void WorkerLoop();

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<ThumbnailJob> mJobs;
    std::deque<ThumbnailRequest> mWork;
    int mBusy = 0;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};
