// The project manager's start-up: the libraries that outlive a project, the cache folder,
// the "-clear" and "-most_recent" launch options and the signals of the dialogs.
#include "app/VersionTitles.h"
#include "app/project/FixtureTemplates.h"
#include "app/project/ProjectManager.h"
#include "assets/library/AssetManager.h"
#include "assets/library/PropsLibrary.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Paths.h"
#include "core/util/VXConsole.h"
#include "ui/workspace/WorkspaceManager.h"
#include "core/util/TextConversion.h"

#include <cstdio>
#include <imgui.h>

namespace fs = std::filesystem;

fs::path ProjectManager::CacheFolder() { return GetProgramDataPath() / "cache"; }

void ProjectManager::ApplyProjectFolder()
{
    if (Logger* logger = GetLogger()) logger->OpenLogFile();
    if (VXConsole* console = ActiveConsole())
    {
        OpenConsoleLog(*console, ConsoleTitleText(ProgramVersion()));
    }
    fs::path edids;
    if (!GetProjectSubfolder(edids, "EDIDs", true)) edids.clear();
    if (hooks.notifyEdidFolder) hooks.notifyEdidFolder(edids);
    // The workspace list follows the project folder; its layout reaches a user interface only
    // where one is drawn.
    if (ImGui::GetCurrentContext()) GetWorkspaceManager().LoadWorkspaceList();
    // The log file may have moved into the project: the crash package follows it.
    if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
}

void ProjectManager::RunStartupSteps()
{
    LoadRecentProjects();
    LoadPropsLibrary();
    LoadLayerTemplates();
    LoadFixtureTemplates();

    fs::path cache = CacheFolder();
    std::error_code ec;
    fs::file_status st = fs::status(cache, ec);
    if (ec || st.type() == fs::file_type::not_found) CreateDirectoriesLogged(cache);

    if (clearCacheOption)
    {
        clearCacheOption = false;
        ClearCache();
    }
    if (mostRecentOption)
    {
        if (recentProjects.empty())
        {
            LogMessage("Launch", LogLevel_Warning, "Failed to load most recent project. No recent projects found.");
        }
        else
        {
            const fs::path& path = recentProjects.front().path;
            std::error_code statError;
            fs::file_status recent = fs::status(path, statError);
            if (statError || recent.type() == fs::file_type::not_found)
            {
                LogMessage("Launch", LogLevel_Warning, "Failed to load most recent project. File does not exist.");
            }
            else
            {
                startupProjectPath = path;
                openedFromCommandLine = true;
                LogMessage("Launch", LogLevel_Info, "Loading most recent project: \"%s\".",
                           PathToUtf8(path).c_str());
            }
        }
        mostRecentOption = false;
    }
    ConnectStartupSignals();
}

void ProjectManager::ConnectStartupSignals()
{
    openDialogDone.Connect([this](const PathList& paths) {
        if (!paths.empty()) SetPendingOpenPath(paths.front());
    });
    saveAsDialogDone.Connect([this](const PathList& paths) { SaveAsChosen(paths); });
    importFilesChosen.Connect([](const PathList& paths) {
        if (AssetManager* assets = GetAssetManager(); assets && !paths.empty()) assets->ImportPaths(paths);
    });
    remoteRepositoryDialogDone.Connect([this](const PathList& paths) { RemoteRepositoryChosen(paths); });
    csvFixtureDialogDone.Connect([this](const PathList& paths) {
        if (!paths.empty() && hooks.setCsvFixtureFile) hooks.setCsvFixtureFile(paths.front());
    });
}
