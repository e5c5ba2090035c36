// The settings that belong to the project rather than the machine: frame rate, vertical sync,
// crossfades, preview downsampling, repository and Vorsync options. The properties are owned
// by the global object, so their edits are undone and mirrored like any other property.
#pragma once

#include "core/object/VXProperty.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Reach into subsystems that are built above the project settings; an empty hook means that
// the subsystem is not there and the settings keep the value themselves.
struct ProjectSettingsHooks
{
    // Stage camera: eye point and orientation (x, y, z, w).
    std::function<void(std::array<float, 3>&, std::array<float, 4>&)> getCamera;
    std::function<void(const std::array<float, 3>*, const std::array<float, 4>*)> setCamera;  // after LookAt((5,2,5),0)
    std::function<void(bool)> setPlayOnOpen;            // first timeline of the first group with timelines
    std::function<void(float)> acceptMasterVolume;
    std::function<int()> listedWorkspaceIndex;          // current index when it is in the list, else -1
    std::function<void(int)> setRequestedWorkspace;
};

class ProjectSettings
{
public:
    // Builds the properties on the global object (which must exist) in their list order.
    ProjectSettings();
    ~ProjectSettings();
    ProjectSettings(const ProjectSettings&) = delete;
    ProjectSettings& operator=(const ProjectSettings&) = delete;

    // Every property silently back to its default (not the device rate, not the heartbeat
    // choice kept in the preferences, not the camera).
    void ResetToDefaults();
    // Writes "ProjectSettings" and its object into the open top-level object.
    void WriteJson(JsonWriter& writer);
    // The section's object alone (the writer is positioned after the key).
    void WriteSection(JsonWriter& writer);
    void ReadJson(const JsonValue& section);

    ProjectSettingsHooks hooks;

    VXProperty<int32_t> frameRateNum;        // 16
    VXProperty<int32_t> frameRateDen;        // 17
    VXProperty<bool> usingCustomFrameRate;   // 18
    VXProperty<int32_t> vsyncMode;           // 19
    VXProperty<bool> enableFrameRate;        // 20
    VXProperty<int32_t> previewDownsampling; // 37
    VXProperty<bool> notchDownsampling;      // 38
    VXProperty<int32_t> unrealEngine;        // 220
    VXProperty<bool> restartTransfer;        // 221
    VXProperty<bool> transferPending;        // 222
    VXProperty<int32_t> realtimeEditRate;    // 223
    VXProperty<float> defaultCrossFade;      // 224
    VXProperty<float> defaultSectionFade;    // 12
    VXProperty<bool> snapshots;              // 225
    VXProperty<bool> webUI;                  // 226
    VXProperty<bool> remoteRepository;       // 227
    VXProperty<std::string> remoteRepositoryPath;  // 228
    VXProperty<bool> transferAllAssets;      // 21
    VXProperty<bool> getDataAutomatically;   // 22
    VXProperty<bool> loadLatestVersion;      // 23
    VXProperty<bool> enableFileWatcher;      // 24
    VXProperty<int32_t> syncGrace;           // 26
    VXProperty<int32_t> syncBackupSwitch;    // 231
    VXProperty<float> pixelEpsilon;          // 229
    VXProperty<int32_t> heartbeatInterval;   // 230

    // Kept here while no stage viewport or workspace manager holds them.
    std::array<float, 3> cameraPos{5.f, 2.f, 5.f};
    std::array<float, 4> cameraRot{0.f, 0.f, 0.f, 1.f};
    int requestedWorkspace = -1;
    // Shown by the settings window: the project still used the legacy repository switch.
    bool showRepositorySettings = false;
};

// The process-wide record (null before start-up creates it).
ProjectSettings* GetProjectSettings();
void SetProjectSettings(ProjectSettings* settings);

// 0 runs device frames every frame, n every (n + 1)-th frame. Not reset with the project.
int& DeviceUpdateRate();
