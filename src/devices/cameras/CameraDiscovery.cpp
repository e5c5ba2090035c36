#include "devices/cameras/CameraDiscovery.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<CameraDiscoveryEntry>& Entries()
{
    static std::vector<CameraDiscoveryEntry> entries;
    return entries;
}
}  // namespace

void AddCameraDiscovery(CameraDiscoveryEntry entry)
{
    for (CameraDiscoveryEntry& e : Entries())
        if (e.name == entry.name)
        {
            e = std::move(entry);
            return;
        }
    Entries().push_back(std::move(entry));
}

void RemoveCameraDiscovery(const std::string& name)
{
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const CameraDiscoveryEntry& e) { return e.name == name; }),
                  entries.end());
}

bool HasCameraDiscovery(const std::string& name)
{
    for (const CameraDiscoveryEntry& e : Entries())
        if (e.name == name) return true;
    return false;
}

void JoinFinishedCameraDiscoveries()
{
    // A body may add or remove entries: it runs over a copy.
    const std::vector<CameraDiscoveryEntry> entries = Entries();
    for (const CameraDiscoveryEntry& e : entries)
        if (e.joinFinished) e.joinFinished();
}

void FreeCameraDiscoveryLists()
{
    const std::vector<CameraDiscoveryEntry> entries = Entries();
    for (const CameraDiscoveryEntry& e : entries)
        if (e.freeLists) e.freeLists();
}

void ClearCameraDiscoveries() { Entries().clear(); }
