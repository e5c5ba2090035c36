// The Performance tool window: live plots of the frame rate, the loop period, the profiler
// slots and the machine loads, with a summary of the machine.
#pragma once

#include "app/SystemInformation.h"

#include <cstdint>
#include <string>
#include <vector>

class FrameBudget;
class PerformanceMonitor;

// One machine of the cluster as the window shows it, copied from its entry each frame.
struct PerformanceMachineRow
{
    std::string name;
    uint32_t colour = 0xFFFFFFFF;  // the machine's colour, opaque (ImU32)
    bool local = false;
    bool dataConnected = false;
    bool syncConnected = false;
    bool inSession = false;  // takes part in a Vorsync session
    char roleLetter = 'P';
    std::string dataAddress;
    std::vector<float> frameRates;  // what it reported, oldest first (other machines)
    std::vector<float> loopTimes;
    std::vector<float> frameProgression;  // the local entry's
    std::vector<float> buffer;
    std::vector<float> tripTime;  // round trips on the Primary's view, pacing on a follower's
    std::vector<float> missed;
    float tripCurrent = 0.0f, tripAverage = 0.0f, tripJitter = 0.0f, tripLongChange = 0.0f;
    int missedCount = 0;
    int bufferValue = 0;
    float bufferFade = 0.0f;  // 1 just after a buffer event, down to 0 over a second
};

// The cluster's side of the window: cluster mode while this machine is the Primary of a
// running cluster; the "Sync" section while a Vorsync session runs.
struct PerformanceClusterView
{
    bool clusterMode = false;
    bool localPrimary = true;
    bool hasSession = false;
    std::vector<PerformanceMachineRow> machines;  // list order, the local entry first
};

// What the window shows that belongs to other parts; the caller fills it each frame.
struct PerformanceWindowInputs
{
    int frameRateNumerator = 60;  // project frame rate
    int frameRateDenominator = 1;
    PerformanceClusterView cluster;
    int timelines = 0;
    int layers = 0;
    int assets = 0;
    int viewportObjects = 0;
    int deviceNodes = 0;
    int outputs = 0;
    SystemSummaryLists summary;  // GetSystemSummary(); empty lists hide "Machine data"
    const FrameBudget* budget = nullptr;  // none: no "Frame budget" section
};

// Draws the contents between ImGui::Begin and ImGui::End of the "PERFORMANCE" window. Changes
// only the monitor's paused flag and the slots' shown flags.
void DrawPerformanceWindowContents(PerformanceMonitor& monitor, const PerformanceWindowInputs& inputs);

// Begin ("PERFORMANCE", no scroll bar), contents, End. For use until the window base exists.
void DrawPerformanceWindow(PerformanceMonitor& monitor, const PerformanceWindowInputs& inputs, bool* open);

// The "Frame budget" section: the passes (name, GPU ms, pixels, draws) and the update rows
// (name, CPU ms) of the last whole second.
void DrawFrameBudgetSection(const FrameBudget& budget);

// The slots drawn in the frame-time plot: listed and shown, in slot order.
std::vector<int> ShownProfilerSlots(const PerformanceMonitor& monitor);
// The slots offered with a check box: every listed slot.
std::vector<int> ListedProfilerSlots(const PerformanceMonitor& monitor);
// "%s: %.3f ms (%.1f%%)" against the current loop period (1 when it is not above 0).
std::string ProfilerSlotLine(const PerformanceMonitor& monitor, int slot);
