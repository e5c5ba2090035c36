// The path of the open project file, read by the helpers that place files beside the project
// (logs, exports, sub-folders). The project manager sets it; empty while no project is open.
#pragma once

#include <filesystem>

const std::filesystem::path& CurrentProjectPath();
void SetCurrentProjectPath(const std::filesystem::path& path);
