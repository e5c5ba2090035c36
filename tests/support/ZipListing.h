// The entries of a zip archive as 7-Zip lists them ("7z l -slt"), for tests of the packages the
// program writes.
#pragma once

#include "platform/ProcessLauncher.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace vxtest
{
// Every entry's path inside the archive; empty when 7z could not read it.
inline std::set<std::string> ZipEntries(const std::filesystem::path& zip)
{
    const vxplatform::ProcessResult listing =
        vxplatform::ProcessLauncher::Run({"7z", "l", "-slt", zip.string()}, std::chrono::seconds(60));
    std::set<std::string> entries;
    if (!listing.Succeeded()) return entries;
    std::istringstream lines(listing.out);
    std::string line;
    bool inEntries = false;  // the archive's own block comes before the dashes
    while (std::getline(lines, line))
    {
        if (line.rfind("----------", 0) == 0) inEntries = true;
        else if (inEntries && line.rfind("Path = ", 0) == 0) entries.insert(line.substr(7));
    }
    return entries;
}
}  // namespace vxtest
