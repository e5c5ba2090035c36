// Small services of the project manager: the texture exports of the QA harness (the contact
// details' query is the web services' BuildUserQuery).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One texture the QA harness exports: the object's name and the writer of its PNG.
struct QAExportItem
{
    std::string name;
    std::function<bool(const std::filesystem::path&)> writePng;
};
// The stage objects, devices and video outputs with textures, in that order (filled by the
// stage at start-up).
void SetQAExportSource(std::function<std::vector<QAExportItem>()> source);

// The file name an object's texture is exported under: the name's extension replaced by
// ".png", with separators, ':' and control characters replaced by '_' so that a name never
// leaves the export folder; "." and ".." and empty names become "unnamed".
std::string QAExportFileName(const std::string& objectName);

// The folders "TEX<n>", "DMX<n>" and "PERF<n>" inside the folder; only textures are written,
// each to a file of its own: a file name already taken in the export gets " (2)", " (3)" ...
// The number of textures written (DMX and performance: 0), -1 when the folder is missing.
int QAExportTextures(const std::filesystem::path& folder, int number);
int QAExportDmx(const std::filesystem::path& folder, int number);
int QAExportPerformance(const std::filesystem::path& folder, int number);
