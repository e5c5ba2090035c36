// What asset file names carry: version markers ("_v3", "_210512b"), proxy markers ("_proxy2",
// "_prx4") and numbered image sequences ("shot_0001.png" beside "shot_0000.png").
//
// Kept inside the assets library until the shared helpers of core hold the same readers.
#pragma once

#include <filesystem>
#include <string>

namespace assetnames
{
struct FileNameMarkers
{
    std::string baseName;  // stem without the version and proxy markers (UTF-8)
    std::string extension; // with its dot; empty when none
    std::string version = "No version";
    std::string proxy = "proxy1";
};

// Only the last component of the path is looked at; no file-system access.
FileNameMarkers ParseVersionAndProxy(const std::filesystem::path& path);
// The number behind "proxy" of the proxy marker (1 without a marker).
int ProxyScaleFromPath(const std::filesystem::path& path);

// True when the image file belongs to a numbered sequence whose frame 0 exists beside it; the
// pattern ("shot_%04d.png") is filled whenever the base name ends in two or more digits.
bool MakeImageSequencePattern(const std::filesystem::path& path, std::string& pattern);
// Files beside path with its extension whose own pattern equals pattern.
int CountSequenceFrames(const std::filesystem::path& path, const std::string& pattern);

// Status neither not-found nor none; never throws.
bool PathExists(const std::filesystem::path& path);
}
