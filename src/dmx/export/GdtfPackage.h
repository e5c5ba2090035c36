// Writing a GDTF package: description.xml into the program-data "cache" folder, zipped (stored,
// without compression) by 7-Zip into "<name>.gdtf". The export workers run on their own thread
// with a copy of what they export; their last act is to set the export state to 2.
#pragma once

#include "dmx/export/GdtfSnapshot.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

// The folder the packages are written to: "cache" under the program-data folder.
std::filesystem::path GdtfCacheFolder();

// The archiver program ("7z", looked up on PATH); tests name another.
void SetGdtfArchiverProgram(const std::string& program);

// Writes description.xml, zips it into <cache>/<baseName>.gdtf and logs the outcome under
// "GDTF". True when the package is in place.
bool WriteGdtfPackage(const std::string& description, const std::string& baseName);

void ExportLayerGdtf(const LayerDmxSnapshot& layer, std::atomic<int32_t>& state);
// Timelines and timeline groups (the snapshot says which).
void ExportTimelineGdtf(const TimelineDmxSnapshot& timeline, std::atomic<int32_t>& state);
