#include "core/util/Paths.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/ProjectPath.h"
#include "platform/AppFolders.h"
#include "platform/PreferencesStore.h"

#include <sys/vfs.h>

namespace fs = std::filesystem;

fs::path GetProgramDataPath() { return vxplatform::ProgramDataFolder(); }

fs::path GetExecutableFolder() { return vxplatform::ExecutableFolder(); }

bool GetProjectSubfolder(fs::path& out, const std::string& name, bool create)
{
    return GetSubfolderOfProject(CurrentProjectPath(), out, name, create);
}

bool GetSubfolderOfProject(const fs::path& project, fs::path& out, const std::string& name, bool create)
{
    if (project.empty()) return false;
    out = project.parent_path() / name;
    std::error_code ec;
    fs::file_status status = fs::status(out, ec);
    if (status.type() == fs::file_type::directory) return true;
    // A file in the folder's place is no folder: the creation fails and says so, and the
    // caller takes its fallback instead of writing into a file.
    return create && CreateDirectoriesLogged(out);
}

bool MapPathUnderRoot(const fs::path& root, fs::path& path)
{
    std::string text = path.string();
    fs::path result = root;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        std::erase(part, ':');
        // ".." would climb out of root: a peer's path must stay below the shared folder.
        if (!part.empty() && part != "." && part != "..") result /= part;
        start = end + 1;
    }
    path = result;
    return true;
}

bool MapPathUnderProjectsFolder(fs::path& path, const fs::path& sub)
{
    // Read afresh each time, so a folder chosen in the settings counts at once; a store of its
    // own, since asset lookups may run off the main thread.
    std::string folder;
    {
        vxplatform::PreferencesStore store;
        if (store.Open()) store.ReadValue("VornetProjectsPath", folder, false);
    }
    fs::path root = folder;
    std::error_code ec;
    if (root.empty() || !fs::exists(root, ec)) return false;
    root /= CurrentProjectPath().stem();
    root /= sub;
    return MapPathUnderRoot(root, path);
}

int GetDriveKind(const fs::path& path)
{
    // Network and user-space file systems count as "not a fixed local drive".
    static const long kRemoteTypes[] = {
        0x6969,             // NFS
        0x517B,             // SMB
        0xFF534D42,         // CIFS
        0xFE534D42,         // SMB2
        0x73757245,         // Coda
        0x5346414F,         // AFS
        0x65735546,         // FUSE (sshfs and friends)
        0x01021997,         // 9p
    };
    fs::path probe = path.root_path().empty() ? fs::current_path() / path : path;
    struct statfs info{};
    while (::statfs(probe.c_str(), &info) != 0)
    {
        if (!probe.has_relative_path()) return 2;
        probe = probe.parent_path();
    }
    for (long type : kRemoteTypes)
        if (static_cast<long>(info.f_type) == type) return 2;
    return 1;
}
