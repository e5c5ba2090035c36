#include "app/VersionTitles.h"

#include <cstdio>
#include <cstdlib>

std::string ConsoleTitleText(const VersionInfo& version)
{
    char text[64];
    std::snprintf(text, sizeof text, "Vorexa %d.%d.%d-%s", version.Major, version.Minor, version.Patch,
                  BuildTagText(version).c_str());
    return text;
}

std::string WindowTitleText(const VersionInfo& version)
{
    char text[48];
    const std::string tag = BuildTagText(version);
    const long build = std::strtol(tag.c_str(), nullptr, 10);
    if (build > 10)
        std::snprintf(text, sizeof text, "Vorexa %d.%d.0-Beta", version.Major, version.Minor + 1);
    else
        std::snprintf(text, sizeof text, "Vorexa %d.%d.%d-%s", version.Major, version.Minor, version.Patch, tag.c_str());
    return text;
}
