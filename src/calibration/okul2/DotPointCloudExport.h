// The world-space dot cloud of an Okul v2 alignment written as an ASCII PLY file, which the Okul
// system reads back to draw the cloud.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes "<okul working folder>/Stage3_PointClouds/<okulSystemId>_DOTPC.ply": a vertex-only
// ASCII PLY with every point in the Okul system's colour (components 0..1, times 255,
// truncated). The points are taken by value and released at the end. Logged under "Okul":
// "Working directory does not exist." without a project folder, "Nothing to export." for an
// empty list, otherwise "Exporting PLY file..." and, only once the file is on disk, the success
// line; an open or write failure is logged as an error instead. True when the file was written.
bool ExportDotPointCloud(uint32_t okulSystemId, const glm::vec3& colour, std::vector<glm::vec3> dotPoints);
// The same into the "Okul" folder beside the given project file: a run's thread exports into the
// project the run was started in, taken on the main thread, never reading the project path the
// main thread may be changing meanwhile (a "Save as" or another project opened).
bool ExportDotPointCloud(const std::filesystem::path& projectFile, uint32_t okulSystemId, const glm::vec3& colour,
                         std::vector<glm::vec3> dotPoints);

// The file itself (CR LF line ends, six significant digits per coordinate), written whole beside
// the old one and renamed over it, so that a reader has the old cloud or the new one. False when
// it could not be written; the failure is logged and reported as file writes are
// (TextFileWriter.h), and an old cloud in its place goes.
bool WriteDotPointCloudFile(const std::filesystem::path& file, const glm::vec3& colour,
                            const std::vector<glm::vec3>& points);
