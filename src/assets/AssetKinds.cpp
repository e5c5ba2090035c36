#include "assets/AssetKinds.h"

#include "assets/AssetExtensionTable.h"
#include "assets/AssetFileLocation.h"
#include "core/util/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace
{
bool ListHolds(const char* list, const std::string& word)
{
    for (const std::string& part : SplitByChar(list, '.'))
        if (!part.empty() && part == word) return true;
    return false;
}

// The folder that holds a stored path's file: the text before its last slash or backslash
// (a path saved on Windows names a folder that is not here), the current folder for a bare name.
std::filesystem::path StoredFolder(const std::filesystem::path& path)
{
    const std::string text = path.string();
    const size_t slash = text.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return std::filesystem::path(text.substr(0, slash));
}

// The file system here compares names exactly, so look at the folder's entries.
bool EngineFolderBeside(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::path folder = StoredFolder(path);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::string name = it->path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "engine" && it->is_directory(ec)) return true;
    }
    return false;
}
}

AssetKind AssetKindFromPath(const std::filesystem::path& path)
{
    std::string name = StoredFileName(path).string();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return AssetKind_Unknown;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<std::string> parts = SplitByChar(extension, '.');
    // "." alone splits into nothing usable.
    if (parts.size() < 2 || parts.back().empty()) return AssetKind_Unknown;
    const std::string& word = parts.back();
    for (const AssetExtensionList& list : kAssetExtensionLists)
        if (ListHolds(list.extensions, word)) return list.kind;
    if (EngineFolderBeside(path)) return AssetKind_Unreal;
    for (const AssetExtensionList& list : kAssetLateExtensionLists)
        if (ListHolds(list.extensions, word)) return list.kind;
    return AssetKind_Unknown;
}

const char* AssetKindName(int kind)
{
    switch (kind)
    {
    case AssetKind_Image: return "image";
    case AssetKind_Video: return "video";
    case AssetKind_Batch: return "batch";
    case AssetKind_Audio: return "audio";
    case AssetKind_Script: return "script";
    case AssetKind_Notch: return "notch";
    case AssetKind_Unreal: return "unreal";
    case AssetKind_PointCloud: return "pointcloud";
    case AssetKind_Tox: return "tox";
    default: return "unknown";
    }
}
