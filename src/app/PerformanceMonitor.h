// The process-wide collector of performance figures: rolling histories (frame rate, loop
// period, GPU, disk, RAM), the named frame-profiler slots, the load meters of the front-panel
// display, and a sampling thread that reads the slow system figures about once a second.
#pragma once

#include "core/util/TimingStats.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ProfilerSlot
{
    ProfilerSlot(const char* name, int colour, bool shown, bool listed)
        : stats(180), name(name), colour(colour), shown(shown), listed(listed)
    {
    }
    TimingStats stats;
    const char* name;
    int colour;   // UI palette index
    bool shown;   // drawn in the frame-time plot
    bool listed;  // offered in the Performance window at all
};

struct LoadMeter
{
    int temperature = 0;  // degrees Celsius, -1 unknown
    int load = -1;        // percent; -1 marks an empty entry
    int capacity = 0;
};

struct PerformanceMonitorSources
{
    std::string glVendor;   // GL_VENDOR of the main context (start-up reads it)
    std::string glVersion;  // GL_VERSION; empty when it could not be read
    bool glContext = false;  // a GL context was current when the figures above were read
    std::filesystem::path procFolder = "/proc";
    bool startSampler = true;  // tests drive SampleOnce themselves
    // The NVIDIA driver's query tool, found on PATH; asked only when the vendor is NVIDIA.
    std::string nvidiaSmi = "nvidia-smi";
};

// A machine's frame progression since its last look: with c the last seen frame number and
// b the current one, c = 0 adds 1; otherwise d = b - c adds d - 1 zeros and then d when d > 1,
// else d. lastSeen becomes b. The cluster layer calls it for the local entry each frame.
void AddFrameProgression(TimingStats& stats, int64_t& lastSeen, int64_t frameCounter);

// A remote machine's history of at most 180 values: the oldest goes first.
void AppendBoundedHistory(std::deque<float>& history, float value, size_t limit = 180);

class PerformanceMonitor
{
public:
    using Clock = std::chrono::steady_clock;

    enum Series : int
    {
        Series_LoopPeriod = 0,
        Series_FrameRate = 1,
        Series_GpuMemoryLoad = 2,
        Series_GpuUtilisation = 3,
        Series_GpuTotalMemory = 4,
        Series_DiskRead = 5,
        Series_UsedRam = 6,
        Series_DisplaySyncChange = 7,
        Series_Reserved = 8,
        SeriesCount = 9,
    };
    enum Slot : int
    {
        Slot_Update = 0,
        Slot_DrawUi,
        Slot_Sleep,
        Slot_Wait,
        Slot_OutputMaps,
        Slot_Devices,
        Slot_Viewport,
        Slot_Timeline,
        Slot_Dmx,
        Slot_Features,
        Slot_KeyInput,
        Slot_DrawViewport,
        Slot_DrawWindows,
        SlotCount,
    };
    static constexpr int kMeterEntries = 16;
    using Meter = std::array<LoadMeter, kMeterEntries>;

    explicit PerformanceMonitor(const PerformanceMonitorSources& sources);
    ~PerformanceMonitor();  // Stop()
    PerformanceMonitor(const PerformanceMonitor&) = delete;
    PerformanceMonitor& operator=(const PerformanceMonitor&) = delete;

    // Per-frame step (main thread): frame rate into series 1, once a second the sampled
    // figures into series 2 to 6.
    void Update(float imguiFramerate) { Update(imguiFramerate, Clock::now()); }
    void Update(float imguiFramerate, Clock::time_point now);

    // Clears running and joins the sampler. Safe twice and without a thread.
    void Stop();

    float CurrentFps() const { return mSeries[Series_FrameRate]->Current(); }

    TimingStats& GetSeries(int index) { return *mSeries[index]; }
    const TimingStats& GetSeries(int index) const { return *mSeries[index]; }
    ProfilerSlot& GetSlot(int index) { return *mSlots[index]; }
    const ProfilerSlot& GetSlot(int index) const { return *mSlots[index]; }

    // Feeders: a phase's steady-clock duration in whole microseconds, added in milliseconds,
    // only while not paused.
    void AddSlotTime(int slot, Clock::duration elapsed);
    void AddSeriesSample(int series, float value);
    // The frame-end handler's figures: slots 0 to 3, the target loop period and series 8.
    void RecordFrameTimings(Clock::duration update, Clock::duration draw, Clock::duration sleep,
                            Clock::duration wait, double frameRate);

    bool IsPaused() const { return mPaused.load(); }
    void SetPaused(bool paused) { mPaused.store(paused); }

    // One sampling round (the sampler thread; tests call it directly).
    void SampleOnce() { SampleOnce(Clock::now()); }
    void SampleOnce(Clock::time_point now);

    // Parsers of the sources, exposed for tests.
    void ApplyMemInfo(const std::string& meminfoText);
    void ApplyProcStat(const std::string& statText);
    void ApplyProcessIo(const std::string& ioText, Clock::time_point now);
    // nvidia-smi's "memory.total,memory.used,utilization.gpu,temperature.gpu" CSV.
    void ApplyGpuQueryOutput(const std::string& csvText);
    // nvidia-smi's "pid,gpu_name" lines without header: the GPU of the line whose pid is
    // processId becomes the GPU name (a later match wins).
    void ApplyGpuNameOutput(const std::string& csvText, long processId);
    // The two nvidia-smi runs of the monitor (bounded); false when the tool did not start. A
    // tool not found on PATH is said once on the console and looked for again each round.
    bool QueryGpuName();
    bool QueryGpuLoads();

    bool IsNvidia() const { return mNvidia; }
    std::string GpuName() const;
    uint32_t TotalRamMiB() const { return mTotalRam.load(); }
    int UsedRamMiB() const { return mUsedRam.load(); }
    float GpuMemoryLoadMean() const { return mGpuMemoryLoadMean.load(); }
    void CopyMeters(Meter& cpu, Meter& gpu, Meter& ram) const;

    // The frame's cluster figures after the frame rate (never while paused): the local machine's
    // frame progression and, on the Primary, the other machines' histories. Bound at start-up.
    std::function<void()> clusterStep;

    // Written by the cluster sync thread; nothing reads them yet.
    std::atomic<float> vorsyncLoopMs{-1.0f};
    std::atomic<float> vorsyncWaitMs{-1.0f};

private:
    void SamplerLoop();
    bool NvidiaToolPresent();

    // A figure's sum and the number of values in it, written by the sampler and read by
    // Update: held in one atomic word so that a reader never pairs one round's sum with
    // another round's count.
    class SumCount
    {
    public:
        void Store(int sum, int count)
        {
            mPacked.store(static_cast<uint64_t>(static_cast<uint32_t>(sum)) << 32 | static_cast<uint32_t>(count));
        }
        void Load(int& sum, int& count) const
        {
            const uint64_t packed = mPacked.load();
            sum = static_cast<int>(static_cast<uint32_t>(packed >> 32));
            count = static_cast<int>(static_cast<uint32_t>(packed));
        }

    private:
        std::atomic<uint64_t> mPacked{0};
    };

    PerformanceMonitorSources mSources;
    std::vector<std::unique_ptr<TimingStats>> mSeries;
    std::vector<std::unique_ptr<ProfilerSlot>> mSlots;

    SumCount mGpuMemoryLoad, mGpuUtilisation, mGpuTotalMemory, mDiskRead;
    std::atomic<uint32_t> mTotalRam{0};
    std::atomic<int> mUsedRam{0};
    std::atomic<int> mRamCount{0};
    bool mNvidia = false;
    std::atomic<bool> mNvidiaToolMissing{false};  // its absence said once on the console
    std::atomic<float> mGpuMemoryLoadMean{1.0f};
    Clock::time_point mLastPublish;

    std::mutex mRoundMutex;     // one sampling round at a time
    mutable std::mutex mMutex;  // meters, GPU name, CPU and disk baselines
    Meter mCpuMeter, mGpuMeter, mRamMeter;
    std::string mGpuName = "Unknow GPU";
    Clock::time_point mLastDiskSample;
    uint64_t mLastReadBytes = 0;
    uint64_t mLastCpuTotal = 0, mLastCpuIdle = 0;

    std::atomic<bool> mPaused{false};
    std::atomic<bool> mRunning{false};
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    std::unique_ptr<std::thread> mSampler;
};
