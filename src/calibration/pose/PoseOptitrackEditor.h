// The editing side of the pose setup's marker points (the "Optitrack" selection mode): the
// inspector section that chooses the Prime camera, lists, pairs and offsets the marker points
// and takes the camera's markers, and the projected half of the editor view with the markers,
// their offsets and the search rectangles of passive markers.
#pragma once

#include <glm/vec2.hpp>

class PoseEstimationSetup;
class PoseSetupModel;
class VpCaptureDevice;
struct ImDrawList;

// Inside the "Projected points" header, after its source combo.
void DrawOptitrackInspectorSection(PoseEstimationSetup& setup, PoseSetupModel& m);
// The projected half from `origin`, `size` screen pixels across.
void DrawOptitrackProjectedView(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner,
                                ImDrawList* dl, glm::vec2 origin, glm::vec2 size);
