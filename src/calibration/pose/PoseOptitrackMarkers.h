// The pose setup's marker camera: an OptiTrack Prime camera whose detected markers stand in for
// the projected points of the owner's view (the "Optitrack" selection mode). The camera's
// markers are taken into the setup's marker points, and a solve in that mode builds its pixel
// pairs at the camera's resolution.
#pragma once

#include "calibration/pose/PoseSetupModel.h"

#include <glm/vec2.hpp>

class PrimeCameraReceiverDeviceNode;

// The setup's marker camera when it names a live Prime camera device; null otherwise.
PrimeCameraReceiverDeviceNode* PoseOptitrackSource(const PoseSetupModel& model);
// The marker camera's resolution, at least 1 x 1; false without a camera.
bool PoseOptitrackResolution(const PoseSetupModel& model, glm::ivec2& resolution);

// The number a marker point's name holds (its active marker id); 0 when it holds none.
int OptitrackMarkerId(const OptitrackPointData& point);

// The camera's labelled markers: those a marker point names into DetectedActiveMarkers, the
// others into NewActiveMarkers. Failures are logged and leave the lists as they were.
bool GrabOptitrackMarkers(PoseSetupModel& model);
// Every marker point takes its marker's position from the camera (normalized to its
// resolution): an active one by its id, a passive one as the unlabelled marker inside its
// search rectangle. A point whose marker is not seen goes back to (-1, -1), not updated.
bool UpdateOptitrackMarkers(PoseSetupModel& model);
