// The project file's top level: the version number of a "Version" text, the section order, the one-line text style, and the cleanup of project text fetched from the web.
#pragma once

#include "core/util/JsonWriter.h"
#include "core/util/ProjectFileProbe.h"  // kProjectExtension
#include "core/util/VersionInfo.h"

#include <array>
#include <string>
#include <string_view>

constexpr uint64_t kProjectVersionTag = 202205301300ull;

// major·100 + minor·10 + patch when the text has at least two dash parts and exactly three dot
// parts; otherwise -1. Only an informative number: it collides (1.10.0 = 2.0.0), so ordering
// always goes through IsNewerRelease (core/util/VersionInfo.h).
int ProjectVersionNumber(std::string_view text);
// The number of a file's "Version" text as the readers use it: ProjectVersionNumber, where
// three dot parts without a dash part still count; -1 when it has none.
int FileVersionNumber(const std::string& text);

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
