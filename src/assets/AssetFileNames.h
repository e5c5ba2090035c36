// What asset file names carry, as the assets read it: the shared readers of version markers,
// proxy markers and numbered image sequences, plus the proxy scale the versions sort by.
#pragma once

#include "core/util/FileNameMarkers.h"

#include <filesystem>

namespace assetnames
{
using ::FileNameMarkers;
using ::MakeImageSequencePattern;
using ::ParseVersionAndProxy;
using ::PathExists;

// The number behind "proxy" of the proxy marker (1 without a marker).
int ProxyScaleFromPath(const std::filesystem::path& path);
// Files beside path with its extension whose own pattern equals pattern.
inline int CountSequenceFrames(const std::filesystem::path& path, const std::string& pattern)
{
    return CountImageSequenceFrames(path, pattern);
}
}
