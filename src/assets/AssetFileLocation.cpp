#include "assets/AssetFileLocation.h"

#include "assets/AssetFileNames.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"

#include <string>

namespace
{
bool ProjectFileSet() { return !CurrentProjectPath().empty(); }

// The name of the folder that holds a stored path's file, read the same way.
std::filesystem::path StoredParentName(const std::filesystem::path& stored)
{
    const std::string text = stored.string();
    const size_t slash = text.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0) return {};
    return StoredFileName(std::filesystem::path(text.substr(0, slash)));
}
std::filesystem::path ProjectFolder() { return CurrentProjectPath().parent_path(); }

// A collection's folder is named by its name below the folder of the collection it is in. The
// name is the user's text: one that begins with a slash would otherwise be a folder from the
// root of the disk and drop the folders around it.
std::filesystem::path CollectionFolderName(const VXAssetCollection& collection)
{
    return std::filesystem::path(collection.NameText()).relative_path();
}

// A relative path below the project folder, made absolute.
bool TryProjectRelative(const std::filesystem::path& relative, std::filesystem::path& out)
{
    std::filesystem::path candidate = relative;
    if (!ToProjectFolderPath(nullptr, candidate)) return false;
    if (!assetnames::PathExists(candidate)) return false;
    out = candidate;
    return true;
}
}

std::filesystem::path StoredFileName(const std::filesystem::path& stored)
{
    const std::string text = stored.string();
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? stored : std::filesystem::path(text.substr(slash + 1));
}

bool StoredPathNamesNoFile(const std::filesystem::path& stored)
{
    const std::filesystem::path name = StoredFileName(stored);
    return name.empty() || name == "." || name == "..";
}

void AppendCollectionFolderPath(VXAssetCollection* collection, std::filesystem::path& path)
{
    // Walk outwards; a cycle in broken data must not hang us.
    for (int depth = 0; collection && depth < 256; ++depth)
    {
        path = CollectionFolderName(*collection) / path;
        collection = collection->Parent.Value();
    }
}

std::filesystem::path GetAssetRelativeFolder(VAsset* asset)
{
    if (!asset) return {};
    VXAssetCollection* collection = asset->Parent.Value();
    if (!collection) return {};
    if (asset->Repo) return CollectionFolderName(*collection);
    std::filesystem::path path;
    AppendCollectionFolderPath(collection, path);
    // The walk leaves a trailing separator behind the innermost name.
    std::string text = path.string();
    while (!text.empty() && text.back() == '/') text.pop_back();
    return std::filesystem::path(text);
}

bool ToProjectFolderPath(VAsset* asset, std::filesystem::path& path)
{
    if (!ProjectFileSet()) return false;
    if (!asset)
    {
        path = ProjectFolder() / path;  // an absolute path stays as it is
        return true;
    }
    std::filesystem::path result = ProjectFolder() / "Assets";
    std::filesystem::path relative = GetAssetRelativeFolder(asset);
    if (!relative.empty()) result /= relative;
    const std::filesystem::path name = StoredFileName(path);
    if (asset->IsImageSequence()) result /= name.stem();
    result /= name;
    path = result;
    return true;
}

bool MapPathUnderProjectAssets(std::filesystem::path& path)
{
    if (!ProjectFileSet()) return false;
    std::error_code ec;
    if (!std::filesystem::exists(ProjectFolder(), ec)) return false;
    return MapPathUnderRoot(ProjectFolder() / "Assets", path);
}

int ResolveAssetPath(VAsset* asset, std::filesystem::path& path)
{
    if (path.empty()) return 0;
    const std::filesystem::path stored = path;
    // A path that names no file (it ends in a separator, ".", "..") would find a folder as the asset's
    // file: the project's Assets folder, or the stored folder itself.
    if (StoredPathNamesNoFile(stored))
    {
        path.clear();
        return 0;
    }
    auto found = [&](const std::filesystem::path& candidate) {
        path = candidate;
        return GetDriveKind(candidate);
    };

    std::filesystem::path candidate = stored;
    if (ToProjectFolderPath(asset, candidate) && assetnames::PathExists(candidate)) return found(candidate);
    candidate = stored;
    if (MapPathUnderProjectAssets(candidate) && assetnames::PathExists(candidate)) return found(candidate);
    candidate = stored;
    if (MapPathUnderProjectsFolder(candidate, "Assets") && assetnames::PathExists(candidate)) return found(candidate);

    // The older layout lies in a saved project's folder; an unsaved project has none. Its
    // file's name does not tell: a project may well be saved as "Untitled.vx".
    if (ProjectFileSet())
    {
        const std::string utf8 = PathToUtf8(stored);
        const std::filesystem::path name = StoredFileName(stored);
        // Older projects kept Unreal projects as assets/unreal/<project>/<file>.
        if (utf8.find("/assets/unreal/") == std::string::npos && utf8.find("\\assets\\unreal\\") == std::string::npos)
        {
            AssetKind kind = AssetKindFromPath(stored);
            if (kind == AssetKind_Unknown)
            {
                path.clear();
                return 0;
            }
            std::filesystem::path relative = std::filesystem::path("assets") / AssetKindName(kind);
            if (kind == AssetKind_Unreal) relative /= StoredParentName(stored);
            relative /= name;
            if (TryProjectRelative(relative, candidate)) return found(candidate);
            if (kind == AssetKind_Video &&
                TryProjectRelative(std::filesystem::path("assets") / "video" / name.stem() / name, candidate))
                return found(candidate);
        }
        else if (TryProjectRelative(std::filesystem::path("assets") / "unreal" / name.stem() / name, candidate))
        {
            return found(candidate);
        }
    }

    if (assetnames::PathExists(stored)) return found(stored);
    path.clear();
    return 0;
}

int LocateProjectFile(const std::filesystem::path& subFolder, std::filesystem::path& path)
{
    if (path.empty()) return 0;
    const std::filesystem::path stored = path;
    int fallback = 0;
    if (assetnames::PathExists(stored))
    {
        if (GetDriveKind(stored) == 1) return 1;
        fallback = 2;
    }
    // A path that names no file (it ends in a separator, ".", "..") would find the sub-folder itself, or
    // the project's folder, as the file a node reads or runs.
    if (StoredPathNamesNoFile(stored)) return fallback;

    std::filesystem::path candidate = subFolder / StoredFileName(stored);
    if (ProjectFileSet() && ToProjectFolderPath(nullptr, candidate) && assetnames::PathExists(candidate))
    {
        path = candidate;
        return GetDriveKind(candidate);
    }
    for (const char* folder : {"Assets", "_Fixtures", "_Other", "_UE"})
    {
        candidate = stored;
        if (MapPathUnderProjectsFolder(candidate, folder) && assetnames::PathExists(candidate))
        {
            path = candidate;
            return GetDriveKind(candidate);
        }
    }

    // A cluster member's copy of the project gets the files that layer nodes name in its root,
    // beside the project file; the stored path is the sender's.
    candidate = StoredFileName(stored);
    if (ProjectFileSet() && !candidate.empty() && ToProjectFolderPath(nullptr, candidate) &&
        assetnames::PathExists(candidate))
    {
        path = candidate;
        return GetDriveKind(candidate);
    }

    path = stored;
    const std::string sub = subFolder.string();
    if (sub == "_UE") return LocateProjectFile("assets//unreal", path);
    if (sub == "_Fixtures") return LocateProjectFile("assets//fixtures", path);
    if (sub == "_Other") return LocateProjectFile("assets//others", path);
    return fallback;
}
