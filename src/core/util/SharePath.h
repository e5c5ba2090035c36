// The local folder behind a network path that names a share of this machine.
#pragma once

#include <filesystem>

// There are no named shares of this machine to ask for here: a network (UNC-style) name,
// "//server/share/..." or "\\server\share\...", gives false with localPath untouched, and a
// path that is already local (absolute) is returned as it is. A relative path gives false.
bool ResolveLocalSharePath(const std::filesystem::path& networkPath, std::filesystem::path& localPath);
