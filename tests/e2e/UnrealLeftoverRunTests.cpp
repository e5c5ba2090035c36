// The built program's start-up check for an Unreal Engine left running by an earlier run: the
// plugin's run-time block names a process id, and the program ends that process only when its
// executable is an Unreal program. Each run has a /dev/shm of its own, where the test writes the
// block (or the tests' engine program, under an editor's name, writes it as the plugin would).
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "platform/ProcessLauncher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Alive and not yet ended (a child that ended is collected here).
bool StillRunning(pid_t pid) { return vxplatform::ProcessLauncher::OwnedRunning(pid); }

bool RunStartsAndEnds(vxtest::ProgramRun& run, const fs::path& folder)
{
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", vxtest::CanvasOnOutputShow(32, 32, vxtest::TickNode(), ""));
    return run.Run({"-headless", "-frames", "30", "-project", (folder / "Show.vx").string()}, 180s) &&
           run.ExitCode() == 0;
}
}  // namespace

TEST(UnrealLeftoverRun, AReportedProcessIsEndedOnlyWhenItIsAnUnrealProgram)
{
    // A foreign program's id in the block: it keeps running.
    {
        vxtest::ProgramRun run;
        if (!run.UseOwnSharedMemory()) GTEST_SKIP() << "no mount namespace for a /dev/shm of the run's own";
        const pid_t foreign = vxplatform::ProcessLauncher::StartOwned("/bin/sleep", {"sleep", "120"});
        ASSERT_GT(foreign, 0);
        std::string block = "{\"ver\": \"1.0.0\", \"pid\": \"" + std::to_string(foreign) + "\"}";
        block.resize(1024, '\0');
        std::ofstream(run.SharedMemoryDir() / "UE2VXRuntime2010", std::ios::binary) << block;
        EXPECT_TRUE(RunStartsAndEnds(run, run.Folder().Path() / "Show")) << run.Err().substr(0, 2000);
        EXPECT_TRUE(StillRunning(foreign));
        vxplatform::ProcessLauncher::StopOwned(foreign, 5s);
    }
    // The tests' engine under an editor's name, reporting itself as the plugin does: ended.
    {
        vxtest::ProgramRun run;
        ASSERT_TRUE(run.UseOwnSharedMemory());
        const fs::path editor = run.Folder().Path() / "engine" / "UnrealEditor";
        fs::create_directories(editor.parent_path());
        fs::copy_file(VX_TEST_UNREAL_ENGINE, editor);
        setenv("VX_TEST_ENGINE_SHM_DIR", run.SharedMemoryDir().c_str(), 1);
        setenv("VX_TEST_ENGINE_RUNTIME", "UE2VXRuntime2010", 1);
        const pid_t engine = vxplatform::ProcessLauncher::StartOwned(editor.string(), {editor.string()});
        unsetenv("VX_TEST_ENGINE_SHM_DIR");
        unsetenv("VX_TEST_ENGINE_RUNTIME");
        ASSERT_GT(engine, 0);
        const fs::path blockFile = run.SharedMemoryDir() / "UE2VXRuntime2010";
        for (auto end = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < end &&
             FileText(blockFile).find("\"pid\": \"" + std::to_string(engine) + "\"") == std::string::npos;
             std::this_thread::sleep_for(20ms))
        {
        }
        ASSERT_NE(FileText(blockFile).find("\"pid\": \"" + std::to_string(engine) + "\""), std::string::npos);
        EXPECT_TRUE(RunStartsAndEnds(run, run.Folder().Path() / "Show")) << run.Err().substr(0, 2000);
        bool ended = false;
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end && !ended;
             std::this_thread::sleep_for(20ms))
            ended = !StillRunning(engine);
        EXPECT_TRUE(ended);
        if (!ended) vxplatform::ProcessLauncher::StopOwned(engine, 5s);
    }
}
