// Recovery copies of the open project: name choice and the write through the atomic writer.
#include "app/project/RecoveryCopy.h"

#include "app/project/ProjectFileFormat.h"
#include "core/util/TextFileWriter.h"
#include "app/project/ProjectManager.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace
{
bool SameFile(const fs::path& a, const fs::path& b)
{
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
}
}

fs::path RecoveryFolder() { return GetProgramDataPath() / "recovery"; }

fs::path RecoveryCopyPath(const fs::path& folder, const std::string& displayName, std::time_t when, const fs::path& avoid)
{
    std::string stem = displayName.empty() ? std::string("Untitled") : displayName;
    const std::string extension = kProjectExtension;
    if (stem.size() > extension.size() && stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0)
        stem.resize(stem.size() - extension.size());
    // The name is a file name of its own even when the project's name is odd.
    for (char& c : stem)
        if (c == '/' || c == '\0') c = '_';
    if (stem == "." || stem == "..") stem = "Untitled";

    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    const size_t length = std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &local);
    const std::string base = stem + "_" + std::string(stamp, length);

    for (int attempt = 1;; ++attempt)
    {
        const std::string suffix = attempt == 1 ? std::string() : "-" + std::to_string(attempt);
        fs::path candidate = folder / (base + suffix + extension);
        std::error_code ec;
        const bool taken = fs::exists(fs::symlink_status(candidate, ec)) || SameFile(candidate, avoid);
        if (!taken) return candidate;
    }
}

fs::path WriteRecoveryCopy(ProjectManager& manager, const fs::path& folder)
{
    const std::time_t now = manager.hooks.wallClock ? manager.hooks.wallClock() : std::time(nullptr);
    const fs::path target = RecoveryCopyPath(folder, manager.DisplayName(), now, ProjectManager::CurrentPath());
    // The text a save would write; the project's own saved state is left alone, so its file,
    // the recent list and the autosave folder are not touched.
    const std::string text = manager.BuildProjectText(false);
    if (!WriteTextFile(target, text))
    {
        LogMessage("Saving", LogLevel_Error, "Failed to write a recovery copy of project \"%s\" to \"%s\"",
                   manager.DisplayName().c_str(), target.string().c_str());
        return {};
    }
    LogMessage("Project", LogLevel_Info, "Unsaved changes of project \"%s\" written to recovery copy \"%s\"",
               manager.DisplayName().c_str(), target.string().c_str());
    return target;
}
