// Importing a folder of real files (small PNG stills and WAV sounds, made once by ffmpeg and
// copied under distinct names) through the assets' import entry and its per-frame queue, at two
// sizes: the time per file should stay flat as the project grows. Once with undo recording as in the
// program, once with recording suppressed, to tell the lookups from the change records.
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"
#include "platform/ProcessLauncher.h"
#include "stage/SceneRoot.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

bool Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    return vxplatform::ProcessLauncher::Run(args, std::chrono::seconds(60)).Succeeded();
}

// One folder per size, made once per run: half stills, half sounds, no two with one base name
// and none a frame of a numbered sequence.
struct MediaFolders
{
    fs::path root = fs::temp_directory_path() / ("vxbench-import-" + std::to_string(::getpid()));
    bool ok = false;

    MediaFolders()
    {
        fs::create_directories(root);
        // The program-data and preference folders of the run stay inside the bench folder.
        ::setenv("VOREXA_DATA_DIR", (root / "data").c_str(), 1);
        ::setenv("VOREXA_CONFIG_DIR", (root / "config").c_str(), 1);
        fs::path png = root / "source.png";
        fs::path wav = root / "source.wav";
        ok = Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16", "-frames:v", "1", png.string()}) &&
             Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.05:sample_rate=8000", wav.string()});
    }
    ~MediaFolders()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path For(int count)
    {
        fs::path folder = root / ("Drop" + std::to_string(count));
        if (fs::exists(folder)) return folder;
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i)
        {
            char name[32];
            bool still = i % 2 == 0;
            std::snprintf(name, sizeof name, "%s%05dx.%s", still ? "pic" : "tone", i, still ? "png" : "wav");
            fs::copy_file(root / (still ? "source.png" : "source.wav"), folder / name);
        }
        return folder;
    }
};

MediaFolders& Media()
{
    static MediaFolders media;
    return media;
}

struct ImportProject
{
    std::unique_ptr<UndoController> undo = std::make_unique<UndoController>();
    std::unique_ptr<ProjectSettings> settings;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<ProjectManager> pm;

    ImportProject()
    {
        SetLogMuted(true);
        ReleaseAllObjects();
        SetUndoController(undo.get());
        CreateGlobalObject();
        RegisterAssetClasses();
        settings = std::make_unique<ProjectSettings>();
        SetProjectSettings(settings.get());
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        pm = std::make_unique<ProjectManager>();
        SetProjectManager(pm.get());
        pm->Startup();
        SetCurrentProjectPath({});
    }
    ~ImportProject()
    {
        SetProjectManager(nullptr);
        pm.reset();
        SetSceneRoot(nullptr);
        scene.reset();
        SetProjectSettings(nullptr);
        settings.reset();
        ReleaseAllObjects();
        UnregisterAssetClasses();
        SetUndoController(nullptr);
    }
};

void RunImport(benchmark::State& state, bool recordUndo)
{
    const int count = static_cast<int>(state.range(0));
    if (!Media().ok)
    {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    fs::path folder = Media().For(count);
    size_t made = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto project = std::make_unique<ImportProject>();
        std::unique_ptr<ScopedUndoSuppress> suppress;
        if (!recordUndo) suppress = std::make_unique<ScopedUndoSuppress>();
        state.ResumeTiming();

        AssetManager& assets = *GetAssetManager();
        assets.ImportPaths({folder});
        while (!assets.ImportState().pending.empty()) assets.WorkImportQueue(true);

        state.PauseTiming();
        made = project->scene->DispersedAssets.Size();
        suppress.reset();
        project.reset();
        state.ResumeTiming();
    }
    if (made != static_cast<size_t>(count)) state.SkipWithError("not every file became an asset");
    state.counters["files"] = count;
    state.counters["time_per_file"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

void BM_ImportFolder(benchmark::State& state) { RunImport(state, true); }
void BM_ImportFolderUnrecorded(benchmark::State& state) { RunImport(state, false); }
BENCHMARK(BM_ImportFolder)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFolderUnrecorded)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
