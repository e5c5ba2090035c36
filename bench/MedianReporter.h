// For benchmarks that set a measurement against an anchor of the same run: the console table,
// each repetition's real time kept by name ("BM_Name", or "BM_Name/arg"), and the median of a
// benchmark's repetitions, since single runs wander on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // Each run's time is divided by `perRun` (e.g. the messages one iteration handles).
    explicit MedianReporter(double perRun = 1.0) : mPerRun(perRun) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
            {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
                mTimes[name].push_back(run.GetAdjustedRealTime() / mPerRun);
            }
    }
    // 0 for a benchmark that did not run.
    double Median(const std::string& name) const
    {
        const auto it = mTimes.find(name);
        if (it == mTimes.end() || it->second.empty()) return 0.0;
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    double mPerRun;
    std::map<std::string, std::vector<double>> mTimes;
};

// Runs the benchmarks with `repetitions` interleaved repetitions unless the command line names
// its own count.
inline void RunRepeatedBenchmarks(int argc, char** argv, int repetitions, MedianReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    std::string count = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args) given = given || std::string(a).rfind("--benchmark_repetitions", 0) == 0;
    if (!given)
    {
        args.push_back(count.data());
        args.push_back(interleave.data());
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
