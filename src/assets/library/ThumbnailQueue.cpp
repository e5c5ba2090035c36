/*
 * Moves each video from a listed job to a finished thumbnail through two deques guarded by one
 * mutex. mJobs keeps every job with its state until a caller takes it out, while mWork holds just
 * the requests handed to the workers. StartFrontJob copies the front job's request into mWork, a
 * worker makes the picture outside the lock, and Complete finds the job again by its source path
 * and stores the result. When `generated` is set the worker calls it in place of Complete, so its
 * receiver has to pass the result on to Complete for the job to end.
 */
#include "assets/library/ThumbnailQueue.h"

#include "assets/MediaProbe.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"

namespace fs = std::filesystem;

void MakeVideoThumbnail(const ThumbnailRequest& request, const ThumbnailReceiver& receiver)
{
    ffprobe::CMediaProfiler profiler;
    // Each tool where it is; without ffmpeg the profiler logs that no picture can be made,
    // rather than a bare name being looked for relative to the working folder.
    const MediaToolPaths tools = FindMediaTools();
    profiler.SetToolPaths(tools.ffprobe, tools.ffmpeg);
    profiler.MakeThumbnail(request.source, request.seconds < 0 ? 0 : request.seconds,
                           [&](const fs::path& source, const fs::path& thumbnail) {
                               if (receiver) receiver(source, thumbnail);
                           });
}

ThumbnailQueue::ThumbnailQueue()
{
    // Started in the body, when the mutex, conditions and deques the workers use are already
    // constructed.
    for (int i = 0; i < kWorkerCount; ++i) mWorkers.emplace_back([this] { WorkerLoop(); });
}

ThumbnailQueue::~ThumbnailQueue() { Stop(); }

void ThumbnailQueue::Stop()
{
    {
        // Set under the lock, so a worker between testing its condition and going to sleep cannot
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mWork.clear();
    }
    mWake.notify_all();
    // Joined without the lock, which a worker needs to finish its loop. A later call finds nothing
    // joinable, so the destructor may follow an explicit Stop.
    for (std::thread& t : mWorkers)
        if (t.joinable()) t.join();
}

void ThumbnailQueue::Add(const fs::path& source, int32_t objectId, int32_t seconds)
{
    ThumbnailJob job;
    job.sourcePath = source;
    job.objectId = objectId;
    job.seconds = seconds;
    std::lock_guard<std::mutex> lock(mMutex);
    mJobs.push_back(std::move(job));
}

void ThumbnailQueue::StartFrontJob()
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mJobs.empty()) return;
    ThumbnailJob& job = mJobs.front();
    // A started job blocks those behind it until it has been taken out of the queue.
    if (job.state == ThumbnailJob::kRunning || job.state == ThumbnailJob::kWritten || job.state == ThumbnailJob::kFailed)
        return;
    LogMessage("Thumbnail", LogLevel_Info, "Loading thumbnail image from \"%s\".",
               PathToUtf8(job.sourcePath.filename()).c_str());
    // State and request change under one lock, so the next frame's call sees the job running and
    // does not queue it twice.
    job.state = ThumbnailJob::kRunning;
    mWork.push_back(ThumbnailRequest{job.sourcePath, job.seconds});
    lock.unlock();
    mWake.notify_one();
}

void ThumbnailQueue::Complete(const fs::path& source, const fs::path& thumbnail)
{
    // With the error code a failing file check counts as "not there" instead of throwing on the
    // worker thread.
    std::error_code ec;
    int result = ThumbnailJob::kFailed;
    if (!thumbnail.empty() && fs::exists(thumbnail, ec))
    {
        LogMessage("Thumbnail", LogLevel_Info, "Thumbnail generated");
        result = ThumbnailJob::kWritten;
    }
    else
    {
        LogMessage("Thumbnail", LogLevel_Warning, "Failed to generate thumbnail");
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (ThumbnailJob& job : mJobs)
    {
        if (job.sourcePath != source) continue;
        job.thumbnailPath = thumbnail;
        job.state = result;  // last: the main thread reads the path once the state changed
        break;
    }
}

std::vector<ThumbnailJob> ThumbnailQueue::TakeFinished()
{
    std::vector<ThumbnailJob> done;
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mJobs.begin(); it != mJobs.end();)
    {
        if (it->state == ThumbnailJob::kWritten || it->state == ThumbnailJob::kFailed)
        {
            done.push_back(std::move(*it));
            it = mJobs.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return done;
}

std::vector<ThumbnailJob> ThumbnailQueue::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<ThumbnailJob>(mJobs.begin(), mJobs.end());
}

bool ThumbnailQueue::Empty() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mJobs.empty();
}

bool ThumbnailQueue::Front(ThumbnailJob& job) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobs.empty()) return false;
    job = mJobs.front();
    return true;
}

bool ThumbnailQueue::TakeFrontIfFinished(ThumbnailJob& job)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobs.empty()) return false;
    const int32_t state = mJobs.front().state;
    if (state != ThumbnailJob::kWritten && state != ThumbnailJob::kFailed) return false;
    job = std::move(mJobs.front());
    mJobs.pop_front();
    return true;
}

void ThumbnailQueue::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Jobs still waiting in mJobs do not count; only requests already handed over do.
    mIdle.wait(lock, [this] { return mWork.empty() && mBusy == 0; });
}

void ThumbnailQueue::WorkerLoop()
{
    while (true)
    {
        ThumbnailRequest work;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mWork.empty(); });
            if (mStopping) return;
            work = std::move(mWork.front());
            mWork.pop_front();
            // Counted in the same lock as the removal, or WaitIdle could see no work and nobody
            // busy just before the grab begins.
            ++mBusy;
        }
        if (generated) MakeVideoThumbnail(work, generated);
        else MakeVideoThumbnail(work, [this](const fs::path& s, const fs::path& t) { Complete(s, t); });
        {
            // Lowered after the receiver has returned, so the result is delivered before WaitIdle
            // lets its caller go on.
            std::lock_guard<std::mutex> lock(mMutex);
            --mBusy;
        }
        mIdle.notify_all();
    }
}
