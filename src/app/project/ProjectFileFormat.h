// The project file's top level: the build version record and its comparison, the section
// order, the one-line text style, and the cleanup of project text fetched from the web.
#pragma once

#include "core/util/JsonWriter.h"
#include "core/util/ProjectFileProbe.h"  // kProjectExtension

#include <array>
#include <string>
#include <string_view>

constexpr uint64_t kProjectVersionTag = 202205301300ull;

// A build identity: "major.minor.patch-commits-ghash"; an early-access build carries a dash
// part "eaN" (its number N) right after the patch part.
struct BuildVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int earlyAccessNumber = 0;
    bool earlyAccess = false;
    std::string earlyAccessText;
    std::string text;
};

// Fills the record from a build string; parts that are missing or not numbers stay 0.
BuildVersion ParseBuildVersion(std::string_view text);
// major·100 + minor·10 + patch when the text has at least two dash parts and exactly three dot
// parts; otherwise -1. Only an informative number: it collides (1.10.0 = 2.0.0), so ordering
// always goes through CompareBuildVersions.
int ProjectVersionNumber(std::string_view text);
// True when project is newer than running: major, then minor, then patch, and, with all three
// equal, the early-access number when the project is not early access or the running one is.
bool IsNewerBuild(const BuildVersion& project, const BuildVersion& running);

// The running program's build string and its record.
const BuildVersion& RunningBuildVersion();
void SetRunningBuildVersion(std::string_view text);

// Members of the project file in the order they are written.
constexpr std::array<const char*, 23> kProjectSectionOrder = {
    "ProjectSettings", "DAssets",  "RAssets",     "Vornet",          "Vorsync",  "UnrealLink",
    "Devices",         "DMX",      "Viewport",    "Renderer",        "Canvases", "OSC",
    "MIDIIn",          "Global.Variables",        "TimelineBase",    "LayerConnections",
    "Video.Output",    "Autoblend", "Okul",       "OKULV2",          "XR",       "ProjectionStudy",
    "PJLink",
};
// Header members (written by the project writer itself, never kept from a file).
bool IsProjectHeaderKey(std::string_view key);
// Index in kProjectSectionOrder, or -1 for a key this program does not know.
int ProjectSectionIndex(std::string_view key);

// One line; ": " after keys, "," between members, ", " between elements, at most 8 decimals.
JsonWriter::Style ProjectFileStyle();

// Replaces the HTML character references that web text carries. Each replacement scans once,
// left to right; text made by one replacement is not decoded again. "%" is left alone: the
// text is data and is never used as a format.
std::string DecodeWebText(std::string_view text);
