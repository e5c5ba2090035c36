// Run-status record: JSON text in the shared block, one writer thread, snapshot hand-over.
#include "app/RunDataPublisher.h"

#include "core/util/JsonWriter.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "platform/SharedMemory.h"

RunStatusSnapshot CaptureRunStatus(const std::string& projectPath, bool vornetEnabled,
                                   std::vector<RunStatusDisplay> displays)
{
    RunStatusSnapshot s;
    const MachineEntry* local = GetLocalMachine();
    s.hasLocalMachine = local != nullptr;
    s.role = local ? local->NodeRole() : 0;
    s.projectPath = projectPath;
    s.vornetEnabled = vornetEnabled;
    s.displays = std::move(displays);
    return s;
}

bool BuildRunStatusJson(std::string& text, int64_t frameNumber, const RunStatusSnapshot& snapshot)
{
    if (!snapshot.hasLocalMachine) return false;
    std::string record;
    record.reserve(256);
    JsonWriter w(record, JsonWriter::UndoStyle());
    w.StartObject();
    w.Key("tick");
    w.Int64(frameNumber);
    w.Key("playing");
    w.Bool(true);
    w.Member("file", snapshot.projectPath.empty() ? std::string_view("Untitled") : snapshot.projectPath);
    w.Member("seq", "Unknown");
    w.Key("role");
    w.Int(snapshot.role);
    w.Key("vornet");
    w.Bool(snapshot.vornetEnabled);
    w.Key("displays");
    w.StartArray();
    for (const RunStatusDisplay& d : snapshot.displays)
    {
        w.StartObject();
        w.Key("size");
        w.StartArray();
        w.Int(d.right - d.left);
        w.Int(d.bottom - d.top);
        w.EndArray();
        w.Key("position");
        w.StartArray();
        w.Int(d.left);
        w.Int(d.top);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    text += record;
    return true;
}

RunDataPublisher::RunDataPublisher(std::function<int64_t()> frameNumber, std::string blockName,
                                   std::chrono::milliseconds period)
    : mFrameNumber(std::move(frameNumber)), mBlockName(std::move(blockName)), mPeriod(period)
{
}

RunDataPublisher::~RunDataPublisher() { Stop(); }

bool RunDataPublisher::CreateBlock()
{
    std::lock_guard lock(mMutex);
    if (mBlock) return true;
    mBlock = vxplatform::SharedMemory::OpenOrCreate(mBlockName, kBlockSize);
    mBlockBroken = mBlock == nullptr;
    return mBlock != nullptr;
}

void RunDataPublisher::SetSnapshot(const RunStatusSnapshot& snapshot)
{
    std::lock_guard lock(mMutex);
    mSnapshot = snapshot;
}

void RunDataPublisher::Poll(const RunStatusSnapshot& snapshot)
{
    SetSnapshot(snapshot);
    if (!mThread) Start();
    if (mThread && mCompletion.valid() &&
        mCompletion.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    {
        // The task ended through an exception; the join does not wait. Next frame restarts.
        mThread->join();
        mThread.reset();
    }
}

void RunDataPublisher::Start()
{
    if (mThread) return;
    {
        std::lock_guard lock(mMutex);
        mStopRequested = false;
    }
    std::packaged_task<void()> task([this] { PublishLoop(); });
    mCompletion = task.get_future();
    mThread = std::make_unique<std::thread>(std::move(task));
}

void RunDataPublisher::Stop()
{
    {
        std::lock_guard lock(mMutex);
        mStopRequested = true;
    }
    mWake.notify_all();
    mPublished.notify_all();
    if (mThread)
    {
        mThread->join();
        mThread.reset();
    }
}

void RunDataPublisher::WakeNow()
{
    {
        std::lock_guard lock(mMutex);
        mWakeRequested = true;
    }
    mWake.notify_all();
}

uint64_t RunDataPublisher::PublishCount() const
{
    std::lock_guard lock(mMutex);
    return mPublishCount;
}

bool RunDataPublisher::WaitForPublishCount(uint64_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mMutex);
    return mPublished.wait_for(lock, limit, [&] { return mPublishCount >= count || mStopRequested; }) &&
           mPublishCount >= count;
}

bool RunDataPublisher::PublishOnce()
{
    RunStatusSnapshot snapshot;
    vxplatform::SharedMemory* block = nullptr;
    {
        std::lock_guard lock(mMutex);
        if (mBlockBroken || !mBlock) return false;
        snapshot = mSnapshot;
        block = mBlock.get();  // the block lives as long as the publisher
    }
    std::string text;
    if (!BuildRunStatusJson(text, mFrameNumber ? mFrameNumber() : 0, snapshot)) return false;
    // Readers are other programs: one that keeps the block's lock costs this record, and the
    // thread stays free to end when the program quits.
    const auto written = block->WriteTextWithin(text, kLockWait);
    if (written == vxplatform::SharedMemory::TextWrite::Busy ||
        written == vxplatform::SharedMemory::TextWrite::CutShort)
        return false;
    if (written == vxplatform::SharedMemory::TextWrite::TooLong)
    {
        // A record longer than the block: write nothing more in this run, and leave no earlier
        // record standing for readers to take as the current one.
        block->WriteTextWithin(std::string_view(), kLockWait);
        std::lock_guard lock(mMutex);
        mBlockBroken = true;
        return false;
    }
    {
        std::lock_guard lock(mMutex);
        ++mPublishCount;
    }
    mPublished.notify_all();
    return true;
}

void RunDataPublisher::PublishLoop()
{
    while (true)
    {
        PublishOnce();
        std::unique_lock lock(mMutex);
        mWake.wait_for(lock, mPeriod, [this] { return mStopRequested || mWakeRequested; });
        mWakeRequested = false;
        if (mStopRequested) return;
    }
}
