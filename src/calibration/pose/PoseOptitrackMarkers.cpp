#include "calibration/pose/PoseOptitrackMarkers.h"

#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"

#include <glm/common.hpp>

#include <charconv>
#include <system_error>
#include <tuple>
#include <vector>

namespace
{
constexpr const char* kCategory = "Pose estimation";

// The camera, or the reason there is none to read from (logged).
PrimeCameraReceiverDeviceNode* RunningSource(const PoseSetupModel& model)
{
    PrimeCameraReceiverDeviceNode* source = PoseOptitrackSource(model);
    if (!source)
    {
        LogMessage(kCategory, LogLevel_Warning, "OptiTrack source not selected");
        return nullptr;
    }
    if (!source->IsRunning())
    {
        LogMessage(kCategory, LogLevel_Warning, "OptiTrack source not running");
        return nullptr;
    }
    return source;
}
}  // namespace

PrimeCameraReceiverDeviceNode* PoseOptitrackSource(const PoseSetupModel& model)
{
    if (!model.HasOptitrackSource || model.OptitrackSourceId == 0) return nullptr;
    return dynamic_cast<PrimeCameraReceiverDeviceNode*>(FindObjectById(model.OptitrackSourceId));
}

bool PoseOptitrackResolution(const PoseSetupModel& model, glm::ivec2& resolution)
{
    PrimeCameraReceiverDeviceNode* source = PoseOptitrackSource(model);
    if (!source) return false;
    resolution = glm::max(source->GetResolution(), glm::ivec2(1));
    return true;
}

int OptitrackMarkerId(const OptitrackPointData& point)
{
    // The leading number of the name; one past the largest id names no marker (0) rather than
    // wrapping onto a small one.
    const char* first = point.name.data();
    const char* last = first + point.name.size();
    while (first != last && (*first == ' ' || *first == '\t')) ++first;
    if (first != last && *first == '+') ++first;
    int id = 0;
    const auto [end, error] = std::from_chars(first, last, id);
    (void)end;
    return error == std::errc() ? id : 0;
}

bool GrabOptitrackMarkers(PoseSetupModel& model)
{
    PrimeCameraReceiverDeviceNode* source = RunningSource(model);
    if (!source) return false;
    std::vector<std::tuple<int, int, int>> markers;
    if (!source->CollectMarkers(markers))
    {
        LogMessage(kCategory, LogLevel_Warning, "Failed to get active markers");
        return false;
    }
    if (markers.empty())
    {
        LogMessage(kCategory, LogLevel_Warning, "No active markers detected");
        return false;
    }
    model.DetectedActiveMarkers.clear();
    model.NewActiveMarkers.clear();
    for (const auto& [id, x, y] : markers)
    {
        if (id == 0) continue;
        // A marker that a point names is detected; any other is a new one, listed only there,
        // so that the report shows each marker once.
        const PoseMarkerSample sample{id, x, y};
        bool named = false;
        for (const OptitrackPointData& p : model.OptitrackPoints) named = named || OptitrackMarkerId(p) == id;
        (named ? model.DetectedActiveMarkers : model.NewActiveMarkers).push_back(sample);
    }
    return true;
}

bool UpdateOptitrackMarkers(PoseSetupModel& model)
{
    PrimeCameraReceiverDeviceNode* source = RunningSource(model);
    if (!source) return false;
    const glm::vec2 size(glm::max(source->GetResolution(), glm::ivec2(1)));
    for (OptitrackPointData& p : model.OptitrackPoints)
    {
        p.updated = false;
        p.marker = glm::vec2(-1.0f, -1.0f);
        glm::vec2 at(0.0f);
        bool found = false;
        if (p.active)
        {
            const int id = OptitrackMarkerId(p);
            if (id == 0) continue;
            found = source->FindMarker(id, at);
        }
        else
        {
            const glm::vec2 upperLeft(p.nodes[0], p.nodes[1]), bottomRight(p.nodes[2], p.nodes[3]);
            found = source->FindMarkerInRect(upperLeft, bottomRight, at);
        }
        if (!found) continue;
        p.marker = at / size;
        p.updated = true;
    }
    model.CalibrationViewDirty = true;
    return true;
}
