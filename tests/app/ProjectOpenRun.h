// The real program, headless, as its start-up runs it: on its own options folder and run-data
// block, for a number of frames, alone or on one project.
#pragma once

#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/util/ProjectPath.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace vxtest
{
// Called from an update: true in the first frame after an open that was seen loading has
// ended. `loadSeen` remembers the load, so the frames before the open began do not count.
inline bool ProjectOpenEnded(bool& loadSeen)
{
    const ProjectManager* pm = GetProjectManager();
    if (!pm) return false;
    if (pm->IsLoading() || pm->finalizeAfterLoad)
    {
        loadSeen = true;
        return false;
    }
    return loadSeen;
}

// The real program that runs its steps one per frame once the start-up project has opened,
// then quits.
class ScriptedApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (!ProjectOpenEnded(loadSeen)) return;
        if (next < steps.size())
            steps[next++]();
        else if (!ended)
        {
            ended = true;
            quit();
        }
    }
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    bool loadSeen = false, ended = false;
};

// Called from an update: true when the project at `path` is the open one, nothing is loading
// or busy, and three such frames have passed (`idleFrames` counts them and starts again).
inline bool ProjectSettledAt(const std::filesystem::path& path, int& idleFrames)
{
    const ProjectManager* pm = GetProjectManager();
    if (!pm || pm->IsLoading() || pm->finalizeAfterLoad || pm->busyCount > 0 || pm->busyMessageFading) return false;
    if (CurrentProjectPath() != path) return false;
    if (++idleFrames < 3) return false;
    idleFrames = 0;
    return true;
}

// Runs the application headless for `frames` frames with its options in `programFolder` and
// the run-data block `runDataBlock`; `extra` follows "-frames N" on its command line, and
// `settings` brings what a test sets beside it (a manual clock, the renderer's options). The
// application's exit code.
inline int RunHeadless(Vorexa4App& app, const std::filesystem::path& programFolder, const std::string& runDataBlock,
                       int frames, const std::vector<std::string>& extra = {}, vxapp::AppSettings settings = {})
{
    app.SetOptionsFolder(programFolder);
    app.SetRunDataBlockName(runDataBlock);
    settings.arguments = {"vorexa", "-headless", "-frames", std::to_string(frames)};
    settings.arguments.insert(settings.arguments.end(), extra.begin(), extra.end());
    vxapp::ReadAppLayerOptions(settings);
    return app.run(settings);
}

// Runs the application headless for up to 600 frames on the project, with its options in
// `programFolder` and a run-data block of its own; the application's exit code.
inline int RunHeadlessOnProject(Vorexa4App& app, const std::filesystem::path& programFolder,
                                const std::filesystem::path& project, const std::string& blockName)
{
    return RunHeadless(app, programFolder, blockName + "_" + std::to_string(getpid()), 600,
                       {"-project", project.string()});
}
}  // namespace vxtest
