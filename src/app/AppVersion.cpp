#include "app/AppVersion.h"

#include <cstdio>
#include <cstdlib>

#ifndef VX_BUILD_STRING
#define VX_BUILD_STRING "Vorexa 4.0.0-dev"
#endif

AppVersion ParseBuildDescription(std::string_view description)
{
    AppVersion version;
    version.description = std::string(description);
    const std::size_t blank = description.find(' ');
    std::string_view rest = blank == std::string_view::npos ? description : description.substr(blank + 1);
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) version.tag = std::string(rest.substr(dash + 1));
    const std::string numbers(rest.substr(0, dash));
    std::sscanf(numbers.c_str(), "%d.%d.%d", &version.major, &version.minor, &version.patch);
    return version;
}

const char* BuildDescription() { return VX_BUILD_STRING; }

std::string ConsoleTitleText(const AppVersion& version)
{
    char text[64];
    std::snprintf(text, sizeof text, "Vorexa %d.%d.%d-%s", version.major, version.minor, version.patch,
                  version.tag.c_str());
    return text;
}

std::string WindowTitleText(const AppVersion& version)
{
    char text[48];
    const long build = std::strtol(version.tag.c_str(), nullptr, 10);
    if (build > 10)
        std::snprintf(text, sizeof text, "Vorexa %d.%d.0-Beta", version.major, version.minor + 1);
    else
        std::snprintf(text, sizeof text, "Vorexa %d.%d.%d-%s", version.major, version.minor, version.patch,
                      version.tag.c_str());
    return text;
}
