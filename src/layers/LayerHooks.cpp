/*
 * Keeps one shared table of callbacks and wraps some in plain functions that test for an empty
 * hook first, since calling an empty std::function throws.
 */
#include "layers/LayerHooks.h"

LayerHooks& GetLayerHooks()
{
    // Built on first use, so hooks can be installed even during static initialisation.
    static LayerHooks hooks;
    return hooks;
}

float LayerDefaultCrossfadeTime()
{
    auto& hook = GetLayerHooks().defaultCrossfadeTime;
    return hook ? hook() : 0.0f;
}

bool LayerAppIsQuitting()
{
    auto& hook = GetLayerHooks().isQuitting;
    return hook && hook();
}

int64_t LayerLoadedProjectVersion()
{
    auto& hook = GetLayerHooks().loadedProjectVersion;
    // With -1, VLayer::ReadJson expects four numbers in "Color", not three.
    return hook ? hook() : -1;
}

void ScheduleRunOnRedistribution()
{
    auto& hook = GetLayerHooks().scheduleRunOnRedistribution;
    if (hook) hook();
}

float LayerOutputMasterVolume()
{
    auto& hook = GetLayerHooks().outputMasterVolume;
    return hook ? hook() : 1.0f;
}

bool LayerUseHmsf()
{
    auto& hook = GetLayerHooks().useHmsf;
    return hook ? hook() : true;
}
