// The file-drop handler's routing of dropped paths.
#include "app/FileDrop.h"

#include "app/project/ProjectManager.h"
#include "assets/AssetKinds.h"

#include <chrono>

namespace
{
// The busy popup's text for about two seconds without counting a step: the hide stamp lies
// one second ahead and the popup closes a second after it.
void ShowTimedBusyText(ProjectManager& manager, const char* text)
{
    const int64_t now = manager.hooks.steadyNanos
                            ? manager.hooks.steadyNanos()
                            : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    manager.SetBusyText("%s", text);
    manager.busyMessageEndTime = now + 1000000000;
    manager.busyMessageFading = true;
}
}

FileDropResult RouteFileDrop(ProjectManager& manager, const std::vector<std::filesystem::path>& files)
{
    FileDropResult result;
    if (manager.startupDialogState != 0) manager.startupDialogState = 2;
    if (manager.IsLoading())
    {
        manager.AddNotification(0, "Still loading project ...");
        return result;
    }
    result.accepted = true;
    for (const std::filesystem::path& path : files)
    {
        if (AssetKindFromPath(path) != AssetKind_Unknown)
            ++result.mediaFilesRemoved;
        else
            result.imported.push_back(path);  // templates, project files, folders and the like
    }
    if (result.imported.empty())
        manager.AddNotification(0, "Nothing to import.");
    else if (manager.hooks.importFiles)
        manager.hooks.importFiles(result.imported);
    if (result.mediaFilesRemoved > 0)
        ShowTimedBusyText(manager, "Dispersed assets functionality has been removed.\nPlease use Asset repository instead.");
    return result;
}
