// Files dropped on the main window: the welcome window closes, media files (whose loose
// import was replaced by the asset repository) are taken out with a message, and the rest
// goes to the assets' import together with the window point it was dropped at.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

class ProjectManager;

struct FileDropResult
{
    bool accepted = false;                        // false: refused while a project loads
    std::vector<std::filesystem::path> imported;  // handed to the import, in drop order
    int mediaFilesRemoved = 0;
};

// Carries out one drop against the project manager (main thread). The drop point (window
// pixels, the stage viewport's frame) is handed to the import before it runs, so that
// "Import & place" puts the dropped models under it; without one they go to the origin.
FileDropResult RouteFileDrop(ProjectManager& manager, const std::vector<std::filesystem::path>& files,
                             std::optional<std::array<float, 2>> dropPoint = std::nullopt);
