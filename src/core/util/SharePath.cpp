#include "core/util/SharePath.h"

bool ResolveLocalSharePath(const std::filesystem::path& networkPath, std::filesystem::path& localPath)
{
    const std::string& text = networkPath.native();
    // The share table of another system (its share name to local folder map) has no
    // counterpart on this platform, so a share name cannot be turned into a folder.
    const bool networkName = text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\');
    if (networkName) return false;
    if (!networkPath.is_absolute()) return false;
    localPath = networkPath;
    return true;
}
