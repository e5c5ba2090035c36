/*
 * Keeps the process-wide calibration link and debug flag; the getter falls back to a do-nothing
 * link, so callers need no null check.
 */
#include "stage/objects/ProjectorCalibrationLink.h"

#include "stage/objects/PoseEstimationSetup.h"

namespace
{
std::unique_ptr<ProjectorCalibrationLink>& InstalledLink()
{
    static std::unique_ptr<ProjectorCalibrationLink> link;
    return link;
}

bool g_okulDebug = false;
}  // namespace

// Defined here because destroying the returned pointer needs the complete type, which the header
// only forward-declares.
std::unique_ptr<PoseSetupContent> ProjectorCalibrationLink::MakePoseSetupContent() { return nullptr; }

ProjectorCalibrationLink& GetProjectorCalibrationLink()
{
    static ProjectorCalibrationLink fallback;
    return InstalledLink() ? *InstalledLink() : fallback;
}

// Destroys the previously installed link, so references obtained from the getter before this call
// must not be kept.
void SetProjectorCalibrationLink(std::unique_ptr<ProjectorCalibrationLink> link) { InstalledLink() = std::move(link); }

bool IsProjectorCalibrationLinkInstalled() { return InstalledLink() != nullptr; }

void SetProjectorOkulDebug(bool on) { g_okulDebug = on; }
bool ProjectorOkulDebug() { return g_okulDebug; }
