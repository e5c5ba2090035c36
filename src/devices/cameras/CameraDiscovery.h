// The camera discoveries that search for cameras on a worker thread of their own (OptiTrack
// Prime, SICK Visionary): each one puts itself on this list, so that the update joins the
// worker of a finished search and the shut-down frees the lists they found. Main thread only.
#pragma once

#include <functional>
#include <string>

struct CameraDiscoveryEntry
{
    std::string name;                   // "Prime camera discovery", ...
    std::function<void()> joinFinished; // a finished search's worker joined, marked not running
    std::function<void()> freeLists;    // the found cameras freed (shut-down)
};

// A later entry of the same name replaces the earlier one.
void AddCameraDiscovery(CameraDiscoveryEntry entry);
void RemoveCameraDiscovery(const std::string& name);
bool HasCameraDiscovery(const std::string& name);
// The update's step: every entry's joinFinished, in the order they were added.
void JoinFinishedCameraDiscoveries();
// The shut-down's step: every entry's freeLists, in the order they were added.
void FreeCameraDiscoveryLists();
void ClearCameraDiscoveries();
