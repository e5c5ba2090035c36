// The release check's results and the reading of the version service's answer.
#pragma once

#include "core/util/VersionInfo.h"

#include <array>
#include <string>
#include <vector>

struct ReleaseCheckResults
{
    std::string LatestReleaseText;   // "latestVersion" of the last answer
    std::string SkippedRelease;      // a release the user chose to skip ("SkipRelease")
    bool NewReleaseAvailable = false;  // set by a check, cleared only by the update notice
    bool UserDataMatch = false;
    std::vector<std::string> ReleaseSummary;
    std::array<int, 3> LatestUePluginVersion{0, 0, 0};
    std::array<int, 3> LatestWebUiVersion{0, 0, 0};
};

// Applies one answer of the version service to results, comparing with own; registers the
// download links it carries. Logs under "Version". The text is the answer's body.
void ApplyVersionAnswer(const std::string& answer, const VersionInfo& own, ReleaseCheckResults& results);
