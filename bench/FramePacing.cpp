// The paced run loop on its own: an empty application, headless, 600 frames at 60/1 with the
// real clock. Reports the achieved frame rate, the jitter of the frame interval (median and
// 99th percentile of |interval - period|) and the CPU time per frame.
#include "platform/app/AppBase.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
class EmptyApp : public vxapp::AppBase
{
public:
    std::vector<double> frameEnds;
    void setup() override
    {
        frameEnds.reserve(700);
        getSignalFrameEnd().connect([this] { frameEnds.push_back(getElapsedSeconds()); });
    }
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void BM_FramePacingHeadless(benchmark::State& state)
{
    constexpr int kFrames = 600;
    constexpr double kPeriod = 1.0 / 60.0;
    for (auto _ : state)
    {
        EmptyApp app;
        vxapp::AppSettings settings;
        settings.headless = true;
        settings.frameRate = 60.0f;
        settings.exitAfterFrames = kFrames;
        settings.mainWindow.width = 1280;
        settings.mainWindow.height = 720;
        const double cpuStart = CpuSeconds();
        if (app.run(settings) != 0)
        {
            state.SkipWithError("no headless GL context");
            return;
        }
        const double cpu = CpuSeconds() - cpuStart;

        const std::vector<double>& t = app.frameEnds;
        std::vector<double> deviations;
        // The first frames include the window's creation; measure the steady run.
        for (size_t i = 11; i < t.size(); ++i)
            deviations.push_back(std::fabs((t[i] - t[i - 1]) - kPeriod) * 1e3);
        const double span = t.back() - t[10];
        state.counters["fps"] = static_cast<double>(t.size() - 11) / span;
        state.counters["jitter_p50_ms"] = Percentile(deviations, 0.50);
        state.counters["jitter_p99_ms"] = Percentile(deviations, 0.99);
        state.counters["cpu_ms_per_frame"] = cpu * 1e3 / kFrames;
        state.counters["frames"] = static_cast<double>(t.size());
    }
}
BENCHMARK(BM_FramePacingHeadless)->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK_MAIN();
