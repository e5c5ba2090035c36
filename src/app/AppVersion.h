// The program's version record: numbers and tag read from the build description
// ("Vorexa 4.0.0-dev"), and the two texts made from it (console title, window title).
#pragma once

#include <string>
#include <string_view>

struct AppVersion
{
    int major = 0, minor = 0, patch = 0;
    std::string tag;
    std::string description;
};

// Reads "<name> M.m.p-tag"; missing parts stay 0 / empty.
AppVersion ParseBuildDescription(std::string_view description);
// The build description compiled into the program.
const char* BuildDescription();
// "Vorexa %d.%d.%d-%s", at most 63 characters.
std::string ConsoleTitleText(const AppVersion& version);
// A tag whose leading number is above 10 marks a beta: "Vorexa M.(m+1).0-Beta"; otherwise
// "Vorexa M.m.p-tag". At most 47 characters.
std::string WindowTitleText(const AppVersion& version);
