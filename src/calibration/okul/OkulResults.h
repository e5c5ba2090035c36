// Handing a calibration run's results to the stage: every projector's pose, lens and point
// pairs in one undo step, or, in Virtual mode, only the results file.
#pragma once

#include "calibration/okul/OkulProjectorCalibration.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class OkulWorkerHost;
struct OkulWorkerSettings;

// Main thread, after the worker has been joined. Virtual mode: WriteOkulResults only.
// Otherwise one undo transaction over every result in range: the projector's solved-pose
// apply, its pose-setup pairs (replaced as the pose setup replaces them, the point selection
// cleared), status and error; a result out of range is logged and not applied. Empties the list.
void ApplyOkulResults(std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                      const std::filesystem::path& workingFolder, OkulWorkerHost& host);

// "okulVirtual_results.json" in the working folder; true when written (both outcomes logged).
bool WriteOkulResults(const std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                      const std::filesystem::path& workingFolder, OkulWorkerHost& host);
std::string OkulResultsText(const std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                            const std::string& date);
