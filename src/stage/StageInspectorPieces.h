// Shared pieces of the stage's inspectors: the picker of observed objects and content areas,
// the process-wide record of placing tracker-follow points, and what the tracker-follow
// section reads of device nodes.
#pragma once

#include "core/object/UndoApplier.h"
#include "core/object/VXProperty.h"
#include "graph/pins/SimpleCollectionProperty.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VDeviceNode;
class ViewportActor;

// The two-sided table of observed objects: candidates not yet observed with an add button,
// observed ones with a remove button. True when a list changed in this frame. A candidate
// picked is added by `addPicked` when given (true when it was added), else by the object's
// TryAddObservedObjects.
bool DrawObservedSourcesPicker(ViewportActor& object, std::vector<ViewportActor*> candidates,
                               const std::vector<ViewportActor*>& observed, bool withCanvasAreas,
                               const std::function<bool(ViewportActor&)>& addPicked = {});

// While mode is 1 the viewport places tracker-follow points on target.
struct SurfacePointPlacingRecord
{
    int32_t mode = 0;
    ViewportActor* target = nullptr;
};
SurfacePointPlacingRecord& SurfacePointPlacing();

// Tracking device types a stage object can follow.
bool IsTrackingDeviceType(int32_t type);

// What the tracker-follow section reads of device nodes (their class belongs to the devices).
// Each hook left empty gives the stated default.
// One tracked point (LED) of a BlackTrax trackable: its index on the trackable and position.
struct TrackerLedReading
{
    uint8_t index = 0;
    glm::vec3 position{0.0f};
};
struct TrackerDeviceHooks
{
    std::function<std::string(VDeviceNode&)> name;  // Default: ""
    std::function<int32_t(VDeviceNode&)> type;       // Default: -1 (no tracking device)
    // BlackTrax receivers: the current trackable named exactly `trackable`, when it carries
    // LED, position or orientation data; its LEDs (none when it has no LED data) replace out.
    // Default: false (no such receiver or trackable; out untouched).
    std::function<bool(VDeviceNode&, const std::string& trackable, std::vector<TrackerLedReading>& out)> trackableLeds;
    // BlackTrax receivers: whether the device holds a current packet. Default: false.
    std::function<bool(VDeviceNode&)> hasTrackableData;
    // Tracker receivers: the current position of the tracker the text names (by name or by
    // number, as the receiver reads it). Default: false (out untouched).
    std::function<bool(VDeviceNode&, const std::string& tracker, glm::vec3& out)> positionByName;
    // Tracker receivers: the current orientation of that tracker, Euler angles in degrees
    // about x, y and z. Default: false (out untouched).
    std::function<bool(VDeviceNode&, const std::string& tracker, glm::vec3& out)> orientationByName;
    // Whether the device runs (its Running flag). Default: false.
    std::function<bool(VDeviceNode&)> running;
};
TrackerDeviceHooks& GetTrackerDeviceHooks();

// Undo and redo of a tracker-follow point made or removed: the object itself (its owner's list
// has its own record).
ObjectUndoHandlers ZovAdaruPointUndoHandlers();
