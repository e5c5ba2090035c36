// What layers reach of the parts built above them: project settings and the quit state of the
// shell, the timeline manager's redistribution countdown and the output maps' master volume.
// Each hook left empty gives the stated default.
#pragma once

#include <cstdint>
#include <functional>

struct LayerHooks
{
    // "Default layer crossfade time [s]" of the project settings. Default: 0.
    std::function<float()> defaultCrossfadeTime;
    // The application is quitting (final frame). Default: false.
    std::function<bool()> isQuitting;
    // The version stamp of the loaded project, -1 when it has none. Default: -1.
    std::function<int64_t()> loadedProjectVersion;
    // Sets the run-on redistribution countdown to 2. Default: nothing.
    std::function<void()> scheduleRunOnRedistribution;
    // The master volume of the output maps. Default: 1.
    std::function<float()> outputMasterVolume;
};

LayerHooks& GetLayerHooks();

float LayerDefaultCrossfadeTime();
bool LayerAppIsQuitting();
int64_t LayerLoadedProjectVersion();
void ScheduleRunOnRedistribution();
float LayerOutputMasterVolume();
