#pragma once

#include <filesystem>
#include <string>

// The name under which ffmpeg (the tools or the library) opens a local file. ffmpeg reads a
// name that begins with a protocol ("concat:", "http:", "subfile,") as that protocol's address,
// so a relative name is given the "file:" protocol and is always the file of that name. An
// absolute name cannot be read as a protocol and goes as it stands.
inline std::string MediaFileUrl(const std::filesystem::path& path)
{
    const std::string name = path.string();
    if (name.empty() || name.front() == '/') return name;
    return "file:" + name;
}
