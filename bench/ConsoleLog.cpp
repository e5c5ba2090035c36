// Cost per call of the two log front ends: ConsolePrint (ring reservation and copy) and
// LogMessage (window line, status, pending file line; a flush every 10,000 lines).
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/VXConsole.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Keeps every file of the run in a temporary folder.
struct BenchFolder
{
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
        ::setenv("VOREXA_DATA_DIR", (path / "data").c_str(), 1);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Shared by the benchmark's threads: thread 0 sets up before the timed loop and tears down
// after it; the library starts and ends the loops of all threads together.
std::unique_ptr<BenchFolder> gFolder;
std::unique_ptr<VXConsole> gConsole;

void BM_ConsolePrint(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        gFolder = std::make_unique<BenchFolder>();
        gConsole = std::make_unique<VXConsole>();
        gConsole->SetPath(gFolder->path / "Console.log");
        gConsole->Start();
    }
    int i = 0;
    for (auto _ : state) ConsolePrint("bench line %d with some text", ++i);
    if (state.thread_index() == 0)
    {
        gConsole.reset();
        gFolder.reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsolePrint)->Threads(1)->Threads(4)->UseRealTime();

void BM_LogMessage(benchmark::State& state)
{
    BenchFolder folder;
    Logger logger;
    SetLogger(&logger);
    int i = 0;
    for (auto _ : state)
    {
        LogMessage("Bench", LogLevel_Info, "bench message %d with some text", ++i);
        if (i % 10000 == 0)
        {
            logger.FlushToFile();
            logger.Clear();
        }
    }
    SetLogger(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMessage);
}

BENCHMARK_MAIN();
