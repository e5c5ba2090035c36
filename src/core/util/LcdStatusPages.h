// The two status pages the front-panel display shows: the overview (this machine, the project,
// every timeline) and the hardware figures (processors, graphics cards, memory), each one JSON
// object {"Source": name, "Data": {...}} on one line. The display's page feed calls the
// process-wide writers on its own thread; they read only what was handed to them through
// LcdPageSources, never the main thread's objects directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct LcdTimelineFacts
{
    std::string name;
    int32_t playback = 0;  // play state 0..6
    bool synced = false;   // the timeline's own synced flag
    int32_t hours = 0, minutes = 0, seconds = 0;
};

// What the overview page shows, copied on the main thread.
struct LcdOverviewFacts
{
    bool hasLocalMachine = false;
    std::string machineName;
    std::string dataAddress;
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    std::string projectName;
    bool clusterEnabled = false;
    int32_t localRole = 0;
    bool syncSessionActive = false;
    // Timeline groups in the timeline manager's order, each with its timelines in order.
    std::vector<std::vector<LcdTimelineFacts>> groups;
};

// One sample of the performance monitor: three integers; the second is -1 when the sample
// was not measured.
using LcdSample = std::array<int32_t, 3>;

// A text longer than limit bytes is cut to at most limit bytes, never inside a UTF-8
// character, and "..." is appended; a shorter one stays whole.
std::string ShortenForDisplay(std::string_view text, size_t limit = 16);

// The pages from given facts (tests and the process-wide writers below).
bool WriteLcdOverviewPage(const LcdOverviewFacts& facts, std::string& text);
bool WriteLcdHardwarePage(const std::vector<LcdSample>& cpus, const std::vector<LcdSample>& gpus,
                          const std::vector<LcdSample>& ram, std::string& text);

// Where the process-wide writers take their facts from; each callable may run on any thread.
struct LcdPageSources
{
    // False when there is nothing to show yet (no published facts).
    std::function<bool(LcdOverviewFacts&)> overview;
    // Copies the three sample lists (processors, graphics cards, memory).
    std::function<void(std::vector<LcdSample>&, std::vector<LcdSample>&, std::vector<LcdSample>&)> hardware;
};
LcdPageSources& GetLcdPageSources();

// False, text untouched, when there is no local machine entry (or no source yet).
bool WriteLcdOverviewPage(std::string& text);
// Always true; without a source the page's "Data" is empty.
bool WriteLcdHardwarePage(std::string& text);
