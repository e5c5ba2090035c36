// What layers reach of the parts built above them: project settings and the quit state of the
// shell, the timeline manager's redistribution countdown and the output maps' master volume.
// Each hook left empty gives the stated default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VLayerNode;

struct LayerHooks
{
    // "Default layer crossfade time [s]" of the project settings. Default: 0.
    std::function<float()> defaultCrossfadeTime;
    // The application is quitting (final frame). Default: false.
    std::function<bool()> isQuitting;
    // The version stamp of the loaded project, -1 when it has none. Default: -1.
    std::function<int64_t()> loadedProjectVersion;
    // The preference "UseHMSF": times shown as hours, minutes, seconds and frames. Default:
    // true.
    std::function<bool()> useHmsf;
    // Sets the run-on redistribution countdown to 2. Default: nothing.
    std::function<void()> scheduleRunOnRedistribution;
    // The master volume of the output maps. Default: 1.
    std::function<float()> outputMasterVolume;
    // The machines of the canvas or mapping that a render node's first input refers to, by
    // that object's own run-on settings; false when it refers to none. Default: none.
    std::function<bool(VLayerNode* node, std::vector<std::string>& machines)> renderTargetMachines;
    // Hands machine names to the asset that a media node's first input refers to: each name
    // its automatic list lacks is appended, then its run-on state is refreshed. Default:
    // nothing.
    std::function<void(VLayerNode* node, const std::vector<std::string>& machines)> handMachinesToAsset;
    // Starts every asset's automatic list afresh at the beginning of a redistribution, keeping
    // what the stage gave it. Default: nothing.
    std::function<void()> restartAssetMachines;
};

LayerHooks& GetLayerHooks();

float LayerDefaultCrossfadeTime();
bool LayerAppIsQuitting();
int64_t LayerLoadedProjectVersion();
void ScheduleRunOnRedistribution();
float LayerOutputMasterVolume();
bool LayerUseHmsf();
