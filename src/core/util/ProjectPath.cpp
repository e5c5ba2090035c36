#include "core/util/ProjectPath.h"

namespace
{
std::filesystem::path& ProjectPathStorage()
{
    static std::filesystem::path path;
    return path;
}
}

const std::filesystem::path& CurrentProjectPath() { return ProjectPathStorage(); }

void SetCurrentProjectPath(const std::filesystem::path& path) { ProjectPathStorage() = path; }
