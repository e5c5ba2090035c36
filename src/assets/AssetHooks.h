// What assets ask of the layers above them (the project manager, the timeline manager, the
// stage, the Notch host). The application fills these in at start-up; unset hooks do nothing
// and answer with the defaults noted.
#pragma once

#include "core/util/GlFbo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VAsset;
class VXAssetCollection;

struct AssetHooks
{
    // ---- the project manager and its settings ----
    // A project setting by name ("AssetsRemoteRepository", "AutomaticallyLoadTheLatestVersion",
    // "GetDataAutomatically"); false.
    std::function<bool(const char* name)> projectSettingBool;
    // Switches one of those settings (and "EnableFileWatcher", "AlwaysTransferAllAsssets")
    // through its property, so that the change is recorded; nothing for an unknown name.
    std::function<void(const char* name, bool value)> setProjectSettingBool;
    // "RemoteRepositoryPath"; empty.
    std::function<std::string(const char* name)> projectSettingString;
    // The project frame rate (numerator, denominator); 30/1.
    std::function<std::pair<int, int>()> projectFrameRate;
    // A notification of the project manager's box (level 0 info, 1 warning, 2 error).
    std::function<void(int level, const std::string& text)> notify;
    // The busy message while an import probe runs.
    std::function<void(const std::string& text)> pushBusyMessage;
    std::function<void()> popBusyMessage;
    // A project file met among the imported files: it is opened as the start-up project.
    std::function<void(const std::filesystem::path& path)> openProjectFile;
    // Layer templates among the imported files: copied into the user's template folder.
    std::function<void(const std::vector<std::filesystem::path>& files)> copyLayerTemplates;

    // ---- other subsystems ----
    // Whether a video asset of the project's or repository's collections other than the one
    // being read holds this DMX index; when unset, the listed objects are scanned.
    std::function<bool(const VAsset* reading, int dmxIndex)> videoAssetHoldsDmxIndex;
    // The timeline manager's deferred refresh of cluster assignments, in frames.
    std::function<void(int frames)> deferClusterAssignmentRefresh;
    // Loads a Notch block in the Notch host; true when it loaded. Unset: true.
    std::function<bool(const std::filesystem::path& path)> preloadNotchBlock;
    // Remote-support mode (launch options -support and -log).
    std::function<bool()> isRemoteSupportMode;

    // ---- media playback ----
    // A still image (or a video's first frame) drawn by the video player into a new
    // framebuffer of its size; null when it cannot be opened or drawn. Called only with the GL
    // context current.
    std::function<GlFboRef(const std::filesystem::path& path)> drawStillPicture;
};

AssetHooks& GetAssetHooks();

// The launch option "-no_notch_preload" turns this off.
void SetNotchPreloadEnabled(bool on);
bool IsNotchPreloadEnabled();
