// What the logic nodes on the project's content need of the application shell above them
// (project manager, launch options, performance figures) and of the cluster (who sent a
// relayed event). Each link has a harmless default when empty; the shell's registration binds
// its own, and the cluster's row waits for the cluster.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class MachineEntry;

// The performance monitor's figures a node program may read.
struct LogicPerformanceFigures
{
    float framesPerSecond = 0.0f;  // window average of the frame rate
    float frameMs = 0.0f;          // window averages of the first four frame phases, summed
};

// This frame's figures of the performance monitor, as the "Performance data" kind reads them.
struct LogicFrameFigures
{
    int32_t framesPerSecond = 0;  // the current frame rate, rounded
    float drawMs = 0.0f;          // the four per-phase timings added up
    float vramMB = 0.0f;
};

struct LogicAppLinks
{
    // Asks the project manager to open the project at the path on its next frame. Empty:
    // nothing is opened.
    std::function<void(const std::filesystem::path&)> requestOpenProject;
    // Saves the project through the normal save to another path, keeping the project's own
    // path; false when nothing was written. Empty: nothing is saved.
    std::function<bool(const std::filesystem::path&)> saveProjectCopy;
    // The argument pairs of the command line that no option took, in order. Empty: none.
    std::function<std::vector<std::pair<std::string, std::string>>()> launchArguments;
    // Empty: zeros.
    std::function<LogicPerformanceFigures()> performance;
    // The machine that sent the cluster object event being handled now; null when the event
    // did not come from a peer (or the cluster does not tell). Empty: null.
    std::function<const MachineEntry*()> objectEventSender;
    // Empty: every figure reads 0.
    std::function<LogicFrameFigures()> frameFigures;
};

LogicAppLinks& GetLogicAppLinks();
