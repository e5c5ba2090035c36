#include "app/project/ThumbnailQueue.h"

#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"
#include "platform/ProcessLauncher.h"

#include <cstdio>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr std::chrono::seconds kGrabTimeLimit{60};

// The media tools beside the executable, else the system's ffmpeg.
fs::path FindFfmpeg()
{
    std::error_code ec;
    fs::path beside = GetExecutableFolder() / "ffmpeg";
    if (fs::is_regular_file(beside, ec)) return beside;
    return fs::path("ffmpeg");
}
}

std::string ThumbnailTimeText(int32_t seconds)
{
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void MakeVideoThumbnail(const ThumbnailRequest& request, const ThumbnailReceiver& receiver)
{
    fs::path thumbnail = ThumbnailQueue::ThumbnailPathFor(request.source);
    if (!ThumbnailQueue::GrabFrame(request.source, request.seconds, thumbnail)) thumbnail.clear();
    if (receiver) receiver(request.source, thumbnail);
}

ThumbnailQueue::ThumbnailQueue()
{
    for (int i = 0; i < kWorkerCount; ++i) mWorkers.emplace_back([this] { WorkerLoop(); });
}

ThumbnailQueue::~ThumbnailQueue()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mWork.clear();
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers) t.join();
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
    if (job.state == ThumbnailJob::kRunning || job.state == ThumbnailJob::kWritten || job.state == ThumbnailJob::kFailed)
        return;
    LogMessage("Thumbnail", LogLevel_Info, "Loading thumbnail image from \"%s\".",
               WideToUtf8(job.sourcePath.filename().wstring()).c_str());
    job.state = ThumbnailJob::kRunning;
    mWork.push_back(ThumbnailRequest{job.sourcePath, job.seconds});
    lock.unlock();
    mWake.notify_one();
}

void ThumbnailQueue::Complete(const fs::path& source, const fs::path& thumbnail)
{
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

void ThumbnailQueue::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return mWork.empty() && mBusy == 0; });
}

fs::path ThumbnailQueue::ThumbnailPathFor(const fs::path& source)
{
    // The stem keeps the file recognisable; the hash keeps equal names of other folders apart.
    size_t hash = std::hash<std::string>{}(source.string());
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016zx.jpg", hash);
    return GetProgramDataPath() / "cache" / "videoThumbs" / (source.stem().string() + suffix);
}

std::vector<std::string> ThumbnailQueue::GrabArguments(const fs::path& ffmpeg, const fs::path& source, int32_t seconds,
                                                       const fs::path& thumbnail)
{
    return {ffmpeg.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-ss", ThumbnailTimeText(seconds), "-i", source.string(),
            "-frames:v", "1", "-vf", "scale='min(512,iw)':-2", thumbnail.string()};
}

bool ThumbnailQueue::GrabFrame(const fs::path& source, int32_t seconds, const fs::path& thumbnail)
{
    std::error_code ec;
    fs::create_directories(thumbnail.parent_path(), ec);
    if (ec)
    {
        LogMessage("Thumbnail", LogLevel_Error, "Unable to create \"%s\": %s", thumbnail.parent_path().string().c_str(),
                   ec.message().c_str());
        return false;
    }
    // A thumbnail left by an earlier grab must not pass for this one's result.
    fs::remove(thumbnail, ec);
    vxplatform::ProcessResult result =
        vxplatform::ProcessLauncher::Run(GrabArguments(FindFfmpeg(), source, seconds, thumbnail), kGrabTimeLimit);
    if (!result.Succeeded())
    {
        LogMessage("Thumbnail", LogLevel_Warning, "ffmpeg could not grab a frame of \"%s\": %s", source.string().c_str(),
                   result.err.c_str());
        fs::remove(thumbnail, ec);
        return false;
    }
    return fs::exists(thumbnail, ec);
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
            ++mBusy;
        }
        if (generated) MakeVideoThumbnail(work, generated);
        else MakeVideoThumbnail(work, [this](const fs::path& s, const fs::path& t) { Complete(s, t); });
        {
            std::lock_guard<std::mutex> lock(mMutex);
            --mBusy;
        }
        mIdle.notify_all();
    }
}
