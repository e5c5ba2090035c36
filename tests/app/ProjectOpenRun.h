// The real program, headless, on one project, for tests that look at it once its open is over.
#pragma once

#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"

#include <filesystem>
#include <string>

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

// Runs the application headless for up to 600 frames on the project, with its options in
// `programFolder` and a run-data block of its own; the application's exit code.
inline int RunHeadlessOnProject(Vorexa4App& app, const std::filesystem::path& programFolder,
                                const std::filesystem::path& project, const std::string& blockName)
{
    app.SetOptionsFolder(programFolder);
    app.SetRunDataBlockName(blockName + "_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "600", "-project", project.string()};
    vxapp::ReadAppLayerOptions(settings);
    return app.run(settings);
}
}  // namespace vxtest
