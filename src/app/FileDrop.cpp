// The file-drop handler's routing of dropped paths.
#include "app/FileDrop.h"

#include "app/project/ProjectManager.h"
#include "assets/AssetKinds.h"
#include "assets/library/AssetManager.h"

FileDropResult RouteFileDrop(ProjectManager& manager, const std::vector<std::filesystem::path>& files,
                             std::optional<std::array<float, 2>> dropPoint)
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
    else if (AssetManager* assets = GetAssetManager())
        assets->ImportPaths(result.imported, dropPoint ? &*dropPoint : nullptr);
    if (result.mediaFilesRemoved > 0)
        manager.ShowTimedMessage("%s", "Dispersed assets functionality has been removed.\nPlease use Asset repository instead.");
    return result;
}
