// Performance monitor figures from fed samples and made-up /proc texts.
#include "app/PerformanceMonitor.h"

#include "core/util/VXConsole.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <sys/stat.h>

namespace
{
using namespace std::chrono_literals;
using Clock = PerformanceMonitor::Clock;

PerformanceMonitorSources NoSampler()
{
    PerformanceMonitorSources s;
    s.startSampler = false;
    return s;
}

TEST(PerformanceMonitor, FrameProgression)
{
    TimingStats stats(180);
    int64_t lastSeen = 0;
    AddFrameProgression(stats, lastSeen, 100);
    AddFrameProgression(stats, lastSeen, 103);
    AddFrameProgression(stats, lastSeen, 103);
    EXPECT_EQ(stats.CopyWindow(), (std::vector<float>{1, 0, 0, 3, 0}));
    EXPECT_EQ(lastSeen, 103);
}

TEST(PerformanceMonitor, RemoteHistoryKeeps180Values)
{
    std::deque<float> history;
    for (int i = 0; i < 200; ++i) AppendBoundedHistory(history, static_cast<float>(i));
    EXPECT_EQ(history.size(), 180u);
    EXPECT_FLOAT_EQ(history.front(), 20.0f);
}

TEST(PerformanceMonitor, SlotsAndSeriesAsBuilt)
{
    PerformanceMonitor m(NoSampler());
    EXPECT_STREQ(m.GetSlot(PerformanceMonitor::Slot_KeyInput).name, "Key input");
    EXPECT_FALSE(m.GetSlot(PerformanceMonitor::Slot_KeyInput).listed);
    EXPECT_TRUE(m.GetSlot(PerformanceMonitor::Slot_Wait).shown);
    EXPECT_FALSE(m.GetSlot(PerformanceMonitor::Slot_Dmx).shown);
    EXPECT_EQ(m.GetSlot(PerformanceMonitor::Slot_Dmx).colour, 58);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_UsedRam).WindowLength(), 30u);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_FrameRate).WindowLength(), 180u);
    EXPECT_EQ(m.GpuName(), "Unknow GPU");
    EXPECT_FALSE(m.IsNvidia());
    EXPECT_FLOAT_EQ(m.GpuMemoryLoadMean(), 1.0f);
}

TEST(PerformanceMonitor, FrameTimingsInWholeMicroseconds)
{
    PerformanceMonitor m(NoSampler());
    m.RecordFrameTimings(1234567ns, 2ms, 0ns, 999ns, 60.0);
    EXPECT_FLOAT_EQ(m.GetSlot(PerformanceMonitor::Slot_Update).stats.Current(), 1.234f);
    EXPECT_FLOAT_EQ(m.GetSlot(PerformanceMonitor::Slot_DrawUi).stats.Current(), 2.0f);
    EXPECT_FLOAT_EQ(m.GetSlot(PerformanceMonitor::Slot_Wait).stats.Current(), 0.0f);
    EXPECT_FLOAT_EQ(m.GetSeries(PerformanceMonitor::Series_LoopPeriod).Current(), 16.666f);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_Reserved).CopyWindow().size(), 1u);
}

TEST(PerformanceMonitor, PausedAddsNothingAndResumePublishesAtOnce)
{
    PerformanceMonitor m(NoSampler());
    m.ApplyMemInfo("MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n");
    const Clock::time_point t0 = Clock::now();
    m.SetPaused(true);
    m.Update(60.0f, t0 + 5s);
    m.AddSlotTime(PerformanceMonitor::Slot_Update, 1ms);
    EXPECT_TRUE(m.GetSeries(PerformanceMonitor::Series_FrameRate).CopyWindow().empty());
    EXPECT_TRUE(m.GetSlot(PerformanceMonitor::Slot_Update).stats.CopyWindow().empty());
    m.SetPaused(false);
    m.Update(59.0f, t0 + 5s);
    EXPECT_FLOAT_EQ(m.CurrentFps(), 59.0f);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_UsedRam).CopyWindow(), (std::vector<float>{6144.0f}));
    m.Update(58.0f, t0 + 5s + 500ms);  // within the second: no second publication
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_UsedRam).CopyWindow().size(), 1u);
}

TEST(PerformanceMonitor, MemoryFigures)
{
    PerformanceMonitor m(NoSampler());
    m.ApplyMemInfo("MemTotal: 8388608 kB\nMemFree: 1 kB\nMemAvailable: 2097152 kB\n");
    EXPECT_EQ(m.TotalRamMiB(), 8192u);
    EXPECT_EQ(m.UsedRamMiB(), 6144);
    PerformanceMonitor::Meter cpu, gpu, ram;
    m.CopyMeters(cpu, gpu, ram);
    EXPECT_EQ(ram[0].load, 75);
    EXPECT_EQ(ram[0].capacity, 8192);
    EXPECT_EQ(ram[1].load, -1);
    EXPECT_EQ(gpu[0].load, -1);
}

TEST(PerformanceMonitor, GpuMeansOverTwoCards)
{
    PerformanceMonitor m(NoSampler());
    m.ApplyGpuQueryOutput("memory.total [MiB], memory.used [MiB], utilization.gpu [%], temperature.gpu\r\n"
                          "10240, 1024, 30, 50\r\n8192, 2048, 40, 60\r\nbroken line\r\n0, 0, 0, 0\r\n");
    const Clock::time_point t0 = Clock::now();
    m.Update(60.0f, t0 + 2s);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow(), (std::vector<float>{17.0f}));
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuUtilisation).CopyWindow(), (std::vector<float>{35.0f}));
    EXPECT_FLOAT_EQ(m.GpuMemoryLoadMean(), 17.0f);
    PerformanceMonitor::Meter cpu, gpu, ram;
    m.CopyMeters(cpu, gpu, ram);
    EXPECT_EQ(gpu[0].capacity, 10);
    EXPECT_EQ(gpu[1].temperature, 60);
    EXPECT_EQ(gpu[2].load, -1);
}

// The front panel shows every meter entry that holds a load: a card the last run of the driver
// tool did not report (its line unreadable, or the tool reporting an error in place of the
// table) must not keep its old figures there.
TEST(PerformanceMonitor, GpuMeterHoldsOnlyTheCardsOfTheLastRun)
{
    const std::string header = "memory.total [MiB], memory.used [MiB], utilization.gpu [%], temperature.gpu\r\n";
    const std::string twoCards = header + "10240, 1024, 30, 50\r\n8192, 2048, 40, 60\r\n";
    struct Case
    {
        const char* what;
        std::string output;
        int cards;
    } cases[] = {
        {"second card unreadable", header + "10240, 1024, 30, 50\r\n[N/A], [N/A], [N/A], [N/A]\r\n", 1},
        {"driver error", "Unable to determine the device handle for GPU0000:01:00.0: Unknown Error\r\n", 0},
        {"no output", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PerformanceMonitor m(NoSampler());
        m.ApplyGpuQueryOutput(twoCards);
        m.ApplyGpuQueryOutput(c.output);
        PerformanceMonitor::Meter cpu, gpu, ram;
        m.CopyMeters(cpu, gpu, ram);
        for (int i = 0; i < PerformanceMonitor::kMeterEntries; ++i)
        {
            SCOPED_TRACE(i);
            if (i < c.cards) continue;
            EXPECT_EQ(gpu[i].load, -1);
            EXPECT_EQ(gpu[i].temperature, 0);
            EXPECT_EQ(gpu[i].capacity, 0);
        }
        if (c.cards > 0)
        {
            EXPECT_EQ(gpu[0].temperature, 50);
        }
    }
}

// The sampler writes a figure's sum and count while the main thread publishes their mean: a
// mean made of one round's sum and another round's count is a figure no round measured.
TEST(PerformanceMonitor, APublishedMeanIsOneRoundsSumOverItsCount)
{
    const std::string header = "memory.total [MiB], memory.used [MiB], utilization.gpu [%], temperature.gpu\r\n";
    // One card at 40 %, then two at 60 %: a torn pair gives 120 / 1 or 40 / 2.
    const std::string oneCard = header + "1000, 400, 40, 50\r\n";
    const std::string twoCards = header + "1000, 600, 60, 50\r\n1000, 600, 60, 50\r\n";
    PerformanceMonitor m(NoSampler());
    m.ApplyGpuQueryOutput(oneCard);
    std::atomic<bool> done{false};
    std::atomic<long> rounds{0};
    std::thread sampler([&] {
        while (!done.load())
        {
            m.ApplyGpuQueryOutput(rounds.load() % 2 == 0 ? twoCards : oneCard);
            rounds.fetch_add(1);
        }
    });
    Clock::time_point now = Clock::now();
    std::vector<float> odd;
    // Enough publications, and enough sampler rounds among them, to meet the sampler mid-round.
    for (long i = 0; (i < 200000 || rounds.load() < 20000) && odd.empty(); ++i)
    {
        now += 1s;
        m.Update(60.0f, now);
        const float mean = m.GpuMemoryLoadMean();
        if (mean != 40.0f && mean != 60.0f) odd.push_back(mean);
    }
    done.store(true);
    sampler.join();
    EXPECT_TRUE(odd.empty()) << "published " << odd.front();
}

TEST(PerformanceMonitor, DiskRateStartsWithTheSecondSample)
{
    PerformanceMonitor m(NoSampler());
    const Clock::time_point t0 = Clock::now();
    m.ApplyProcessIo("rchar: 1048576\nwchar: 0\n", t0);
    m.Update(60.0f, t0 + 1s);
    EXPECT_TRUE(m.GetSeries(PerformanceMonitor::Series_DiskRead).CopyWindow().empty());
    m.ApplyProcessIo("rchar: 42991616\n", t0 + 2s);  // 40 MiB in 2 s
    m.Update(60.0f, t0 + 3s);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_DiskRead).CopyWindow(), (std::vector<float>{20.0f}));
}

TEST(PerformanceMonitor, ProcessorLoadFromTwoStatSamples)
{
    PerformanceMonitor m(NoSampler());
    m.ApplyProcStat("cpu  100 0 100 800 0 0 0 0\ncpu0 1 1 1 1\n");
    m.ApplyProcStat("cpu  150 0 150 900 0 0 0 0\n");  // 100 busy of 200
    PerformanceMonitor::Meter cpu, gpu, ram;
    m.CopyMeters(cpu, gpu, ram);
    EXPECT_EQ(cpu[0].load, 50);
    EXPECT_EQ(cpu[0].temperature, -1);
    EXPECT_GT(cpu[0].capacity, 0);
}

TEST(PerformanceMonitor, SamplingRoundReadsTheProcFolder)
{
    vxtest::TempFolder proc;
    std::filesystem::create_directories(proc.Path() / "self");
    vxtest::WriteFile(proc / "meminfo", "MemTotal: 2097152 kB\nMemAvailable: 1048576 kB\n");
    vxtest::WriteFile(proc / "stat", "cpu 1 1 1 1\n");
    vxtest::WriteFile(proc.Path() / "self" / "io", "rchar: 5\n");
    PerformanceMonitorSources s = NoSampler();
    s.procFolder = proc.Path();
    PerformanceMonitor m(s);
    m.SampleOnce();
    EXPECT_EQ(m.TotalRamMiB(), 2048u);
    EXPECT_EQ(m.UsedRamMiB(), 1024);
}

TEST(PerformanceMonitor, SamplerThreadStopsAndJoins)
{
    PerformanceMonitorSources s;
    PerformanceMonitor m(s);
    m.Stop();
    m.Stop();
    PerformanceMonitor never(NoSampler());
    never.Stop();
}

// PATH pointed at one folder for the lifetime of the object (the previous value comes back).
class ScopedPath
{
public:
    explicit ScopedPath(const std::filesystem::path& folder)
    {
        const char* old = std::getenv("PATH");
        mHad = old != nullptr;
        if (old) mOld = old;
        setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    ~ScopedPath()
    {
        if (mHad) setenv("PATH", mOld.c_str(), 1);
        else unsetenv("PATH");
    }

private:
    std::string mOld;
    bool mHad = false;
};

// A real program named nvidia-smi on PATH that answers the two queries as the driver's tool
// does (LF line ends, spaces after the commas) and notes each call in calls.txt beside it.
void WriteDriverTool(const vxtest::TempFolder& folder)
{
    const std::filesystem::path tool = folder / "nvidia-smi";
    vxtest::WriteFile(tool, "#!/bin/sh\n"
                            "echo \"$@\" >> \"$(dirname \"$0\")/calls.txt\"\n"
                            "case \"$1\" in\n"
                            "--query-compute-apps=*) printf '1, Some Other GPU\\n%s, Test GPU Large\\n' \"$PPID\" ;;\n"
                            "--query-gpu=*) printf 'memory.total [MiB], memory.used [MiB], utilization.gpu [%%], "
                            "temperature.gpu\\n8192, 2048, 40, 61\\n16384, 12288, 80, 70\\n' ;;\n"
                            "esac\n");
    ::chmod(tool.c_str(), 0755);
}

TEST(PerformanceMonitor, GpuFiguresComeFromTheDriverTool)
{
    vxtest::TempFolder bin;
    WriteDriverTool(bin);
    ScopedPath path(bin.Path());
    PerformanceMonitorSources s = NoSampler();
    s.glVendor = "NVIDIA Corporation";
    PerformanceMonitor m(s);
    // The name query runs at construction and finds this process's line.
    EXPECT_EQ(m.GpuName(), "Test GPU Large");
    m.SampleOnce();
    m.Update(60.0f, Clock::now() + 2s);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow(), (std::vector<float>{50.0f}));
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuUtilisation).CopyWindow(), (std::vector<float>{60.0f}));
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuTotalMemory).CopyWindow(), (std::vector<float>{12288.0f}));
    EXPECT_FLOAT_EQ(m.GpuMemoryLoadMean(), 50.0f);
    PerformanceMonitor::Meter cpu, gpu, ram;
    m.CopyMeters(cpu, gpu, ram);
    EXPECT_EQ(gpu[0].load, 25);
    EXPECT_EQ(gpu[0].temperature, 61);
    EXPECT_EQ(gpu[1].load, 75);
    EXPECT_EQ(gpu[1].capacity, 16);
    EXPECT_EQ(gpu[2].load, -1);
    const std::string calls = vxtest::ReadFile(bin / "calls.txt");
    EXPECT_NE(calls.find("--query-compute-apps=pid,gpu_name --format=csv,noheader"), std::string::npos) << calls;
    EXPECT_NE(calls.find("--query-gpu=memory.total,memory.used,utilization.gpu,temperature.gpu --format=csv,nounits"),
              std::string::npos)
        << calls;
}

TEST(PerformanceMonitor, GpuQueriesOnlyForTheNvidiaVendorAndOnlyWhileTheToolRuns)
{
    vxtest::TempFolder bin;
    WriteDriverTool(bin);
    {
        ScopedPath path(bin.Path());
        PerformanceMonitorSources s = NoSampler();
        s.glVendor = "Mesa";
        PerformanceMonitor m(s);
        m.SampleOnce();
        m.Update(60.0f, Clock::now() + 2s);
        EXPECT_EQ(m.GpuName(), "Unknow GPU");
        EXPECT_TRUE(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow().empty());
        EXPECT_FALSE(std::filesystem::exists(bin / "calls.txt"));
    }
    // An NVIDIA vendor string without the tool: nothing measured, the monitor goes on.
    vxtest::TempFolder empty;
    ScopedPath path(empty.Path());
    PerformanceMonitorSources s = NoSampler();
    s.glVendor = "NVIDIA Corporation";
    PerformanceMonitor m(s);
    m.SampleOnce();
    m.SampleOnce();
    m.Update(60.0f, Clock::now() + 2s);
    EXPECT_EQ(m.GpuName(), "Unknow GPU");
    EXPECT_TRUE(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow().empty());
    EXPECT_FLOAT_EQ(m.GpuMemoryLoadMean(), 1.0f);

    // A round whose tool could not be started (gone for a while, or no process to be had on a
    // loaded machine) costs only that round: the next one that starts it measures again.
    ScopedPath back(bin.Path());
    m.SampleOnce();
    m.Update(60.0f, Clock::now() + 4s);
    EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow(), (std::vector<float>{50.0f}));
    EXPECT_FLOAT_EQ(m.GpuMemoryLoadMean(), 50.0f);
}

TEST(PerformanceMonitor, GpuNameLines)
{
    PerformanceMonitor m(NoSampler());
    m.ApplyGpuNameOutput("77, First\r\n4242\r\n4242, Card, with comma\r\n4242, Later Card\r\n", 4242);
    EXPECT_EQ(m.GpuName(), "Later Card");  // a later match wins; a line of one field is ignored
    m.ApplyGpuNameOutput("5, Elsewhere\n", 4242);
    EXPECT_EQ(m.GpuName(), "Later Card");
}
}

// A line the driver tool cannot mean (more memory used than the card has, a negative figure,
// more memory than the sum over the cards can count) is skipped like a broken one, so that one
// odd card does not turn the means into nonsense.
TEST(PerformanceMonitor, GpuLinesWithImpossibleFiguresAreSkipped)
{
    const char* const header = "memory.total [MiB], memory.used [MiB], utilization.gpu [%], temperature.gpu\r\n";
    const char* const oddLines[] = {
        "1, 2147483647, 30, 50\r\n",
        "1024, 4096, 30, 50\r\n",
        "1024, -5, 30, 50\r\n",
        "1024, 512, -30, 50\r\n",
        "1024, 512, 300, 50\r\n",
        // Memory no int sum of the cards holds beside the first card's.
        "2147483647, 0, 30, 50\r\n",
    };
    for (const char* odd : oddLines)
    {
        SCOPED_TRACE(odd);
        PerformanceMonitor m(NoSampler());
        m.ApplyGpuQueryOutput(std::string(header) + "10240, 1024, 30, 50\r\n" + odd + "8192, 2048, 40, 60\r\n");
        m.Update(60.0f, Clock::now() + 2s);
        EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).CopyWindow(), (std::vector<float>{17.0f}));
        EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuUtilisation).CopyWindow(), (std::vector<float>{35.0f}));
        EXPECT_EQ(m.GetSeries(PerformanceMonitor::Series_GpuTotalMemory).CopyWindow(), (std::vector<float>{9216.0f}));
        PerformanceMonitor::Meter cpu, gpu, ram;
        m.CopyMeters(cpu, gpu, ram);
        EXPECT_EQ(gpu[1].temperature, 60);
        EXPECT_EQ(gpu[2].load, -1);
    }
}

namespace
{
// The console lines the monitor's construction writes, read back from a console of the test.
std::string ConsoleTextOfConstruction(const PerformanceMonitorSources& sources)
{
    vxtest::TempFolder folder;
    VXConsole console;
    console.SetPath(folder.Path() / "Console.log");
    if (!console.Start()) return "console did not start";
    {
        PerformanceMonitor m(sources);
    }
    console.Stop();
    return vxtest::ReadFile(console.Path());
}
}  // namespace

TEST(PerformanceMonitor, TheStartUpProbesSayWhetherAContextOrOnlyItsVersionWasMissing)
{
    struct Case
    {
        const char* name;
        bool context;
        const char* version;
        const char* said;
        const char* notSaid;
    } cases[] = {
        {"no context", false, "", "Failed to get device context.", "Failed to retrieve OpenGL version."},
        {"a context without a version", true, "", "Failed to retrieve OpenGL version.", "Failed to get device context."},
        {"a context and its version", true, "4.5 (Core Profile) Mesa", "OpenGL Version: 4.5 (Core Profile) Mesa",
         "Failed to"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PerformanceMonitorSources s = NoSampler();
        s.glContext = c.context;
        s.glVersion = c.version;
        const std::string text = ConsoleTextOfConstruction(s);
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_EQ(text.find(c.notSaid), std::string::npos) << text;
    }
}
