// The status bar in the right-hand part of the main menu bar: frame rate, GPU memory, the
// master control, volume and fade buttons with their popups, the clock, the vertical-sync
// label, the last log message, the project and the local cluster machine. Each item opens the
// window or popup that controls what it shows.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

template <class T>
class VXCallbackProperty;

// An audio output device's volume, for the "Device volumes" part of the volume popup.
struct AudioOutputVolume
{
    std::string name;
    VXCallbackProperty<float>* volume = nullptr;
};

// What the bar reads of the application and the parts not below it. A link left empty shows
// the stated fallback.
struct TopStatusBarLinks
{
    // The performance monitor's frames per second (0) and the sum of the run loop's update,
    // draw, sleep and budget times in milliseconds (0).
    std::function<float()> framesPerSecond;
    std::function<float()> loopMilliseconds;
    // The project frame rate the statistics colour compares with (60).
    std::function<float()> projectFrameRate;
    // GPU memory use in percent; false when the monitor has no GPU statistics ("NA").
    std::function<bool(float& percent)> gpuMemoryPercent;
    // The "ShowClock" preference (shown).
    std::function<bool()> showClock;
    // The application's vertical-sync label and its measured width (-1: not measured yet);
    // without them the label is not shown.
    std::function<std::string&()> vsyncText;
    std::function<float&()> vsyncTextWidth;
    // The project's name (empty: "Untitled"), its file and whether it holds unsaved edits.
    std::function<std::string()> projectName;
    std::function<std::filesystem::path()> projectPath;
    std::function<bool()> unsavedEdits;
    // A Vorsync session is running (false), and the cluster's quick settings of the local
    // machine (role, genlock, machine colour) for "vornet_quick_settings" (nothing).
    std::function<bool()> vorsyncSessionActive;
    std::function<void()> drawClusterQuickSettings;
    // The audio output devices with their volumes (none).
    std::function<std::vector<AudioOutputVolume>()> audioOutputDevices;
};
TopStatusBarLinks& GetTopStatusBarLinks();

// "Lock cursor to app": while set the main window keeps the mouse cursor inside itself.
bool& LockCursorToApp();

// Places the items from cursor.x leftwards, no further left than leftLimit (both in window
// coordinates of the menu bar); cursor.x ends at the left edge of the last item placed, so the
// workspace selector can use what is left. Then draws the bar's popups.
void DrawTopStatusBar(float leftLimit, ImVec2& cursor);

// ---- pieces the bar is made of, for tests -----------------------------------------------------
// The palette colour of the statistics button: 3 above two thirds of the project rate, 13 above
// one third, else 14.
int FrameRateColourIndex(float framesPerSecond, float projectFrameRate);
// The GPU button's colour from its fraction (0.01 when unavailable).
int GpuMemoryColourIndex(float fraction);
// Black text on a light machine colour, white on a dark one (luminance on 0..255 above 128).
bool MachineColourWantsBlackText(const std::array<float, 3>& rgb);
// The labels as the bar draws them this frame; empty for an item the bar leaves out.
struct TopStatusBarLabels
{
    std::string stats, gpu, ctrl, volume, fade, clock, vsync, log, project, machine;
};
TopStatusBarLabels CurrentTopStatusBarLabels();
// The items the last DrawTopStatusBar placed, right to left, with their screen rectangles.
struct PlacedStatusItem
{
    std::string name;  // "stats", "gpu", "ctrl", "volume", "fade", "clock", "vsync", "log", "project", "machine"
    ImVec2 min, max;
};
const std::vector<PlacedStatusItem>& PlacedTopStatusBarItems();
