// Performance monitor: series and slots, the once-a-second sampler over /proc, publication
// of the sampled figures on the main thread.
#include "app/PerformanceMonitor.h"

#include "app/SystemInformation.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "platform/ProcessLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <unistd.h>

namespace
{
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    if (in) ss << in.rdbuf();
    return ss.str();
}

// Value in the first number after "key:" on a line of its own.
bool FindNumber(const std::string& text, const char* key, uint64_t& out)
{
    std::istringstream in(text);
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
    {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        out = std::strtoull(line.c_str() + prefix.size(), nullptr, 10);
        return true;
    }
    return false;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One row per measured phase, in the phases' order; a slot's name is the phase's label.
struct SlotRow
{
    int colour;
    bool shown;
    bool listed;
};
const SlotRow kSlotRows[PerformanceMonitor::SlotCount] = {
    {43, true, true},  {44, true, true},  {45, true, true},  {46, true, true},   {47, false, true},
    {48, false, true}, {49, false, true}, {56, false, true}, {58, false, true},  {52, false, true},
    {53, false, false}, {54, false, true}, {55, false, true},
};
static_assert(std::size(kSlotRows) == ProfilerPhaseLabels.size(), "one slot row per profiler phase");
const size_t kSeriesWindows[PerformanceMonitor::SeriesCount] = {180, 180, 30, 30, 30, 30, 30, 180, 180};

// One card's "total, used, utilisation, temperature" line. Figures no card can report (more
// memory used than it has, a load outside 0 to 100 %, a number beyond an int) refuse the line,
// as a broken one is: the means over the cards would otherwise take them in.
bool ReadGpuLine(const std::string& line, int& total, int& used, int& util, int& temp)
{
    long long v[4] = {};
    const char* at = line.c_str();
    for (int k = 0; k < 4; ++k)
    {
        if (k > 0)
        {
            while (*at == ' ') ++at;
            if (*at != ',') return false;
            ++at;
        }
        char* stop = nullptr;
        errno = 0;
        v[k] = std::strtoll(at, &stop, 10);
        if (stop == at || errno == ERANGE || v[k] < INT32_MIN || v[k] > INT32_MAX) return false;
        at = stop;
    }
    if (v[0] <= 0 || v[1] < 0 || v[1] > v[0] || v[2] < 0 || v[2] > 100) return false;
    total = static_cast<int>(v[0]);
    used = static_cast<int>(v[1]);
    util = static_cast<int>(v[2]);
    temp = static_cast<int>(v[3]);
    return true;
}

float WholeMicrosecondsAsMs(PerformanceMonitor::Clock::duration d)
{
    return static_cast<float>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) * 0.001f;
}
}

void AddFrameProgression(TimingStats& stats, int64_t& lastSeen, int64_t frameCounter)
{
    if (lastSeen == 0)
        stats.AddSample(1.0f);
    else
    {
        const int64_t d = frameCounter - lastSeen;
        if (d > 1)
        {
            // Bounded by the window: more zeros than it holds would only push each other out.
            const int64_t zeros = std::min<int64_t>(d - 1, static_cast<int64_t>(stats.WindowLength()));
            for (int64_t i = 0; i < zeros; ++i) stats.AddSample(0.0f);
        }
        stats.AddSample(static_cast<float>(d));
    }
    lastSeen = frameCounter;
}

void AppendBoundedHistory(std::deque<float>& history, float value, size_t limit)
{
    while (history.size() >= limit && !history.empty()) history.pop_front();
    history.push_back(value);
}

PerformanceMonitor::PerformanceMonitor(const PerformanceMonitorSources& sources) : mSources(sources)
{
    mNvidia = sources.glVendor == "NVIDIA Corporation";
    // The GPU that serves this process, asked once; without the driver's tool the name stays
    // "Unknow GPU" and the GPU series stay empty.
    if (mNvidia) QueryGpuName();
    // Without a current context there was no version to ask for: the console says which.
    if (!sources.glContext)
        ConsolePrint("Failed to get device context.");
    else if (!sources.glVersion.empty())
    {
        LogMessage("This", LogLevel_Info, "OpenGL Version: %s", sources.glVersion.c_str());
        ConsolePrint("OpenGL Version: %s", sources.glVersion.c_str());
    }
    else
        ConsolePrint("Failed to retrieve OpenGL version.");

    for (size_t w : kSeriesWindows) mSeries.push_back(std::make_unique<TimingStats>(w));
    for (size_t i = 0; i < std::size(kSlotRows); ++i)
    {
        const SlotRow& row = kSlotRows[i];
        mSlots.push_back(std::make_unique<ProfilerSlot>(ProfilerPhaseLabels[i].label, row.colour, row.shown, row.listed));
    }

    mLastPublish = Clock::now();
    if (sources.startSampler)
    {
        mRunning = true;
        mSampler = std::make_unique<std::thread>([this] { SamplerLoop(); });
    }
}

PerformanceMonitor::~PerformanceMonitor() { Stop(); }

void PerformanceMonitor::Stop()
{
    {
        std::lock_guard lock(mWakeMutex);
        mRunning = false;
    }
    mWake.notify_all();
    if (mSampler)
    {
        mSampler->join();
        mSampler.reset();
    }
}

void PerformanceMonitor::SamplerLoop()
{
    Clock::time_point last = Clock::now();
    std::unique_lock lock(mWakeMutex);
    while (mRunning)
    {
        if (Clock::now() - last > std::chrono::milliseconds(1000))
        {
            lock.unlock();
            SampleOnce(Clock::now());
            last = Clock::now();
            lock.lock();
            if (!mRunning) break;
        }
        mWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return !mRunning; });
    }
}

void PerformanceMonitor::SampleOnce(Clock::time_point now)
{
    // One round at a time; the parsers below take the meter lock for their short updates.
    std::lock_guard round(mRoundMutex);
    ApplyProcStat(ReadText(mSources.procFolder / "stat"));
    if (mNvidia) QueryGpuLoads();
    ApplyMemInfo(ReadText(mSources.procFolder / "meminfo"));
    ApplyProcessIo(ReadText(mSources.procFolder / "self" / "io"), now);
}

void PerformanceMonitor::ApplyProcStat(const std::string& statText)
{
    // Aggregate "cpu" line: user nice system idle iowait irq softirq steal ...
    std::istringstream in(statText);
    std::string label;
    in >> label;
    if (label != "cpu") return;
    uint64_t values[8] = {};
    int read = 0;
    for (; read < 8 && (in >> values[read]); ++read) {}
    if (read < 4) return;
    uint64_t total = 0;
    for (int i = 0; i < read; ++i) total += values[i];
    const uint64_t idle = values[3] + (read > 4 ? values[4] : 0);
    std::lock_guard lock(mMutex);
    if (mLastCpuTotal != 0 && total > mLastCpuTotal)
    {
        const uint64_t dTotal = total - mLastCpuTotal;
        const uint64_t dIdle = idle >= mLastCpuIdle ? idle - mLastCpuIdle : 0;
        const int load = static_cast<int>(100.0 * static_cast<double>(dTotal - std::min(dIdle, dTotal)) /
                                          static_cast<double>(dTotal));
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        if (load >= 0 && cores >= 0 && cores <= 1024) mCpuMeter[0] = LoadMeter{-1, load, cores};
    }
    mLastCpuTotal = total;
    mLastCpuIdle = idle;
}

void PerformanceMonitor::ApplyMemInfo(const std::string& meminfoText)
{
    uint64_t totalKiB = 0, availableKiB = 0;
    if (!FindNumber(meminfoText, "MemTotal", totalKiB) || totalKiB == 0) return;
    if (!FindNumber(meminfoText, "MemAvailable", availableKiB)) FindNumber(meminfoText, "MemFree", availableKiB);
    const uint32_t totalMiB = static_cast<uint32_t>(std::lround(static_cast<double>(totalKiB) / 1024.0));
    const uint64_t usedKiB = totalKiB > availableKiB ? totalKiB - availableKiB : 0;
    mTotalRam = totalMiB;
    mUsedRam = static_cast<int>(usedKiB / 1024);
    mRamCount = 1;
    std::lock_guard lock(mMutex);
    mRamMeter[0] = LoadMeter{0, static_cast<int>(static_cast<double>(usedKiB) / static_cast<double>(totalKiB) * 100.0),
                             static_cast<int>(totalMiB)};
}

void PerformanceMonitor::ApplyProcessIo(const std::string& ioText, Clock::time_point now)
{
    uint64_t bytes = 0;
    if (!FindNumber(ioText, "rchar", bytes)) return;
    std::lock_guard lock(mMutex);
    int rate = 0, rates = 0;
    const uint64_t previous = mLastReadBytes;
    mLastReadBytes = bytes;
    if (previous != 0)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - mLastDiskSample).count();
        if (ms > 0 && bytes >= previous)
        {
            const double mib = static_cast<double>((bytes - previous) >> 20);
            rate = static_cast<int>(mib / (static_cast<double>(ms) / 1000.0));
            rates = 1;
        }
    }
    mDiskRead.Store(rate, rates);
    mLastDiskSample = now;
}

void PerformanceMonitor::ApplyGpuQueryOutput(const std::string& csvText)
{
    std::vector<std::string> lines = SplitLines(csvText);
    std::lock_guard lock(mMutex);
    int memSum = 0, utilSum = 0, totalSum = 0, n = 0;
    for (size_t i = 1; i < lines.size() && n < kMeterEntries; ++i)
    {
        if (lines[i].empty()) continue;
        int total = 0, used = 0, util = 0, temp = 0;
        // A line that does not give four numbers, or figures no card has, is skipped: it must
        // not reach the sums.
        if (!ReadGpuLine(lines[i], total, used, util, temp)) continue;
        // Nor may one card's memory carry the sum over the cards past what it counts: the
        // published mean would come out negative.
        if (static_cast<int64_t>(totalSum) + total > std::numeric_limits<int>::max()) continue;
        const int memLoad = static_cast<int>(static_cast<float>(used) / static_cast<float>(total) * 100.0f);
        mGpuMeter[n] = LoadMeter{temp, memLoad, total / 1024};
        memSum += memLoad;
        utilSum += util;
        totalSum += total;
        ++n;
    }
    // The cards this run did not report leave the meter with the sums: the front panel would
    // otherwise go on showing their last figures, as if the card were still there and well.
    for (int i = n; i < kMeterEntries; ++i) mGpuMeter[i] = LoadMeter{};
    mGpuMemoryLoad.Store(memSum, n);
    mGpuUtilisation.Store(utilSum, n);
    mGpuTotalMemory.Store(totalSum, n);
}

void PerformanceMonitor::ApplyGpuNameOutput(const std::string& csvText, long processId)
{
    for (const std::string& line : SplitLines(csvText))
    {
        const size_t comma = line.find(", ");
        if (comma == std::string::npos) continue;
        const std::string first = line.substr(0, comma);
        size_t end = line.find(", ", comma + 2);
        const std::string second = line.substr(comma + 2, end == std::string::npos ? std::string::npos : end - comma - 2);
        char* stop = nullptr;
        const long pid = std::strtol(first.c_str(), &stop, 10);
        if (stop == first.c_str() || pid != processId) continue;
        std::lock_guard lock(mMutex);
        mGpuName = second;
    }
}

bool PerformanceMonitor::NvidiaToolPresent()
{
    // Looked for in every round rather than given up on: a tool that is not there is not
    // started (the launcher would log each failed start), and one that comes later, or a start
    // that failed for want of a process on a loaded machine, measures again from the next round.
    if (!vxplatform::ProcessLauncher::FindProgram(mSources.nvidiaSmi).empty()) return true;
    if (!mNvidiaToolMissing.exchange(true)) ConsolePrint("NVIDIA GPU queries: not available");
    return false;
}

bool PerformanceMonitor::QueryGpuName()
{
    std::string out;
    if (!NvidiaToolPresent() ||
        !CaptureCommandOutputBounded(out, {mSources.nvidiaSmi, "--query-compute-apps=pid,gpu_name", "--format=csv,noheader"}))
        return false;
    ApplyGpuNameOutput(out, static_cast<long>(::getpid()));
    return true;
}

bool PerformanceMonitor::QueryGpuLoads()
{
    std::string out;
    // A round whose tool did not start, or was killed at its limit, leaves the sums with the
    // last sample that was taken.
    if (!NvidiaToolPresent() ||
        !CaptureCommandOutputBounded(
            out, {mSources.nvidiaSmi, "--query-gpu=memory.total,memory.used,utilization.gpu,temperature.gpu",
                  "--format=csv,nounits"}))
        return false;
    ApplyGpuQueryOutput(out);
    return true;
}

void PerformanceMonitor::Update(float imguiFramerate, Clock::time_point now)
{
    if (mPaused) return;
    mSeries[Series_FrameRate]->AddSample(imguiFramerate, now);
    if (clusterStep) clusterStep();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - mLastPublish).count() < 1000) return;
    auto publish = [&](const SumCount& sc, int series) -> int {
        int sum = 0, count = 0;
        sc.Load(sum, count);
        if (count == 0) return -1;
        const int mean = sum / count;
        mSeries[series]->AddSample(static_cast<float>(mean), now);
        return mean;
    };
    const int memLoad = publish(mGpuMemoryLoad, Series_GpuMemoryLoad);
    if (memLoad >= 0) mGpuMemoryLoadMean = static_cast<float>(memLoad);
    publish(mGpuUtilisation, Series_GpuUtilisation);
    publish(mGpuTotalMemory, Series_GpuTotalMemory);
    publish(mDiskRead, Series_DiskRead);
    if (const int ramCount = mRamCount.load(); ramCount != 0)
        mSeries[Series_UsedRam]->AddSample(static_cast<float>(mUsedRam.load() / ramCount), now);
    mLastPublish = now;
}

void PerformanceMonitor::AddSlotTime(int slot, Clock::duration elapsed)
{
    if (mPaused || slot < 0 || slot >= SlotCount) return;
    mSlots[slot]->stats.AddSample(WholeMicrosecondsAsMs(elapsed));
}

void PerformanceMonitor::AddSeriesSample(int series, float value)
{
    if (mPaused || series < 0 || series >= SeriesCount) return;
    mSeries[series]->AddSample(value);
}

void PerformanceMonitor::RecordFrameTimings(Clock::duration update, Clock::duration draw, Clock::duration sleep,
                                            Clock::duration wait, double frameRate)
{
    if (mPaused) return;
    AddSlotTime(Slot_Update, update);
    AddSlotTime(Slot_DrawUi, draw);
    AddSlotTime(Slot_Sleep, sleep);
    AddSlotTime(Slot_Wait, wait);
    if (frameRate > 0.0)
    {
        const double us = std::floor(1000000.0 / frameRate);
        AddSeriesSample(Series_LoopPeriod, static_cast<float>(us * 0.001));
    }
    AddSeriesSample(Series_Reserved, 0.0f);
}

std::string PerformanceMonitor::GpuName() const
{
    std::lock_guard lock(mMutex);
    return mGpuName;
}

void PerformanceMonitor::CopyMeters(Meter& cpu, Meter& gpu, Meter& ram) const
{
    std::lock_guard lock(mMutex);
    cpu = mCpuMeter;
    gpu = mGpuMeter;
    ram = mRamMeter;
}
