// Meaning carried by media file names: version markers ("_v3", "_210512b"), proxy markers
// ("_proxy2", "_prx4") and numbered image sequences ("shot_0001.png" beside "shot_0000.png").
#pragma once

#include <filesystem>
#include <string>

struct FileNameMarkers
{
    std::string baseName;              // stem without the version and proxy markers
    std::string extension;             // with its dot, case as written; empty when none
    std::string version = "No version";
    std::string proxy = "proxy1";
};

// Only the last component of the path is looked at; no file-system access.
FileNameMarkers ParseVersionAndProxy(const std::filesystem::path& path);

// True when the file is an image of a numbered sequence whose frame 0 exists beside it. The
// pattern has exactly one conversion, "%0Nd", for the frame number; a "%" of the name itself is
// written "%%", so that the pattern is safe to hand to printf.
bool MakeImageSequencePattern(const std::filesystem::path& path, std::string& pattern);
// The file name of one frame from such a pattern (no printf involved).
std::string FormatSequenceFrameName(const std::string& pattern, long long frame);
// Files in the folder of path that belong to the sequence; a folder that cannot be listed
// counts what could be read.
int CountImageSequenceFrames(const std::filesystem::path& path, const std::string& pattern);

// The status is neither not-found nor none; never throws.
bool PathExists(const std::filesystem::path& path);
