// The timeline manager's small tool windows: "Timecode monitor" (incoming timecode per source),
// "Index manager" (DMX indices of assets, mapping objects and devices in banks of 256), "Cue
// list" (every timeline's cues and the global cues) and the "Video playback" section of the
// "Performance" window. Each draws the body of its window; the window registry begins and ends
// the window around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VLayer;
class VLayerNode;
class VXTimeline;

inline constexpr int kCueListWindow = 18;
inline constexpr int kIndexManagerWindow = 35;
inline constexpr int kTimecodeMonitorWindow = 40;
inline constexpr int kPropertiesWindow = 21;

// What a video player node tells the performance table.
struct VideoPlaybackStats
{
    int32_t status = 1;  // index into kVideoPlayerStatusNames
    int32_t missedFrames = 0;
    int32_t bufferedFrames = 0;
    float missHighlight = 0.0f;  // 0..1
    int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    int32_t width = -1;  // -1: no player loaded
    int32_t height = 0;
    bool playing = false;
    int32_t frameNumber = 0;
    int32_t loopCount = 0;
    std::string assetName;
};
extern const char* const kVideoPlayerStatusNames[9];

// What the tool windows read of subsystems above the timelines. Unset: no global-cue DMX base
// (the cues are numbered from 0), no statistics (every node shows as not loaded).
struct TimelineToolWindowHooks
{
    // The DMX controller's cue universe and cue channel.
    std::function<std::pair<int, int>()> globalCueDmxBase;
    // The statistics of a video player node; false when the node is none.
    std::function<bool(VLayerNode& node, VideoPlaybackStats& out)> videoPlaybackStats;
    // Clears a video player node's missed-frame count and its highlight.
    std::function<void(VLayerNode& node)> resetVideoCounters;
};
TimelineToolWindowHooks& GetTimelineToolWindowHooks();

void DrawTimecodeMonitor();
void DrawAssetIndexManager();
void DrawVideoPlaybackPerformance();
// The table over the given layers with the names of their timelines.
struct VideoPlaybackLayer
{
    std::string timelineName;
    VLayer* layer = nullptr;
};
void DrawVideoPlaybackTable(const std::vector<VideoPlaybackLayer>& layers);
void DrawCueBrowser();
// The "Properties" window until the main-window panels own it: the focused group's panel, the
// one selected element's, the multi-object editor, or the focused timeline's.
void DrawTimelinePropertiesWindow();

// The timecode of a reading as the monitor shows it: "[-00:00:12:12]" with the preference
// UseHMSF, else "[-12.480]" at the reading's rate.
std::string MonitorTimecodeText(int hours, int minutes, int seconds, int frames, double rate, bool negative);
