// Files dropped on the main window: the welcome window closes, media files (whose loose
// import was replaced by the asset repository) are taken out with a message, and the rest
// goes to the project manager's import.
#pragma once

#include <filesystem>
#include <vector>

class ProjectManager;

struct FileDropResult
{
    bool accepted = false;                        // false: refused while a project loads
    std::vector<std::filesystem::path> imported;  // handed to the import, in drop order
    int mediaFilesRemoved = 0;
};

// Carries out one drop against the project manager (main thread).
FileDropResult RouteFileDrop(ProjectManager& manager, const std::vector<std::filesystem::path>& files);
