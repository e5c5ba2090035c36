// Frame pacing of the real program: the application object itself (start-up, the empty
// project, the main window's dock space and status line) for 600 frames at the new project's
// 60/1 with the real clock, in program-data and preference folders of its own.
// Reports the achieved frame rate, the jitter of the frame interval (median and 99th
// percentile of |interval - period|), the CPU time per frame of the whole process (every
// thread, the renderer's included) and the loop's mean update, draw and sleep times.
//
//   ProgramHeadless  the headless back end (an offscreen swap: no vertical blank)
//   ProgramDesktop   the desktop back end; needs a display, e.g.
//                    xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench_FramePacing
//   BareLoop         the application base with nothing to do, for comparison
#include "app/Vorexa4App.h"
#include "platform_app/AppBase.h"
#include "platform_app/WindowBackend.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kFrames = 600;
constexpr double kPeriod = 1.0 / 60.0;
// The first frames include the window's creation and the first layout; measure the steady run.
constexpr size_t kWarmUpFrames = 10;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Taken at every frame end. Loop times and CPU count from the end of the warm-up frames.
struct FrameRecord
{
    std::vector<double> ends;
    double updateUs = 0, drawUs = 0, sleepUs = 0;
    double cpuAtWarmUp = 0, cpuAtLast = 0;

    void Take(vxapp::AppBase& app)
    {
        ends.push_back(app.getElapsedSeconds());
        const double cpu = CpuSeconds();
        if (ends.size() == kWarmUpFrames + 1)
            cpuAtWarmUp = cpu;
        cpuAtLast = cpu;
        if (ends.size() <= kWarmUpFrames + 1)
            return;
        const vxapp::LoopTimes times = app.getLoopTimes();
        updateUs += times.updateUs;
        drawUs += times.drawUs;
        sleepUs += times.sleepUs;
    }
};

class MeasuredProgram : public Vorexa4App
{
public:
    FrameRecord record;
    void setup() override
    {
        Vorexa4App::setup();
        record.ends.reserve(kFrames + 10);
        getSignalFrameEnd().connect([this] { record.Take(*this); });
    }
};

class EmptyApp : public vxapp::AppBase
{
public:
    FrameRecord record;
    void setup() override
    {
        record.ends.reserve(kFrames + 10);
        getSignalFrameEnd().connect([this] { record.Take(*this); });
    }
};

// The program's folders, gone again after the run.
struct ProgramFolders
{
    fs::path root = fs::temp_directory_path() / ("vxbench-pacing-" + std::to_string(::getpid()));
    ProgramFolders()
    {
        fs::create_directories(root / "program");
        ::setenv("VOREXA_DATA_DIR", (root / "data").c_str(), 1);
        ::setenv("VOREXA_CONFIG_DIR", (root / "config").c_str(), 1);
    }
    ~ProgramFolders()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void Report(benchmark::State& state, const FrameRecord& record)
{
    const std::vector<double>& t = record.ends;
    if (t.size() <= kWarmUpFrames + 1)
    {
        state.SkipWithError("too few frames");
        return;
    }
    std::vector<double> deviations;
    for (size_t i = kWarmUpFrames + 1; i < t.size(); ++i)
        deviations.push_back(std::fabs((t[i] - t[i - 1]) - kPeriod) * 1e3);
    const double steadyFrames = static_cast<double>(t.size() - kWarmUpFrames - 1);
    state.counters["fps"] = steadyFrames / (t.back() - t[kWarmUpFrames]);
    state.counters["jitter_p50_ms"] = Percentile(deviations, 0.50);
    state.counters["jitter_p99_ms"] = Percentile(deviations, 0.99);
    state.counters["jitter_max_ms"] = Percentile(deviations, 1.0);
    state.counters["cpu_ms_per_frame"] = (record.cpuAtLast - record.cpuAtWarmUp) * 1e3 / steadyFrames;
    const double counted = steadyFrames;
    state.counters["update_ms"] = record.updateUs / counted * 1e-3;
    state.counters["draw_ms"] = record.drawUs / counted * 1e-3;
    state.counters["sleep_ms"] = record.sleepUs / counted * 1e-3;
    state.counters["frames"] = static_cast<double>(t.size());
}

template <typename App>
void RunMeasured(benchmark::State& state, App& app, vxapp::AppSettings settings)
{
    if (app.run(std::move(settings)) != 0)
    {
        state.SkipWithError("no window or GL context");
        return;
    }
    Report(state, app.record);
}

void RunProgram(benchmark::State& state, bool headless)
{
    if (!headless && !vxapp::HasDesktopDisplay())
    {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state)
    {
        ProgramFolders folders;
        MeasuredProgram app;
        app.SetOptionsFolder(folders.root / "program");
        app.SetRunDataBlockName("VXRunShDataBench_" + std::to_string(::getpid()));
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-frames", std::to_string(kFrames)};
        if (headless)
            settings.arguments.push_back("-headless");
        vxapp::ReadAppLayerOptions(settings);
        RunMeasured(state, app, std::move(settings));
    }
}

void BM_FramePacing_ProgramHeadless(benchmark::State& state) { RunProgram(state, true); }
void BM_FramePacing_ProgramDesktop(benchmark::State& state) { RunProgram(state, false); }

void BM_FramePacing_BareLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        EmptyApp app;
        vxapp::AppSettings settings;
        settings.headless = true;
        settings.frameRate = 60.0f;
        settings.exitAfterFrames = kFrames;
        settings.mainWindow.width = 1280;
        settings.mainWindow.height = 720;
        RunMeasured(state, app, std::move(settings));
    }
}
}

BENCHMARK(BM_FramePacing_ProgramHeadless)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FramePacing_ProgramDesktop)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FramePacing_BareLoop)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
