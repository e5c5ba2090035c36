// The two titles made from the program's version record: the console's and the main window's.
#pragma once

#include "core/util/VersionInfo.h"

#include <string>

// "Vorexa %d.%d.%d-%s" with the build tag, at most 63 characters.
std::string ConsoleTitleText(const VersionInfo& version);
// A build tag whose leading number is above 10 marks a beta: "Vorexa M.(m+1).0-Beta"; otherwise
// "Vorexa M.m.p-tag". At most 47 characters.
std::string WindowTitleText(const VersionInfo& version);
