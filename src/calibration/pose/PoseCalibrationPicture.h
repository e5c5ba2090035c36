// The picture a projector shows while its pose is estimated: a circle at every projected point
// (filled when paired, a ring when not, a second ring around the selected one) over the
// background colour, and a crosshair where the mouse is over the projected half of the editor.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class GlFbo;
class PoseEstimationSetup;
class PoseSetupModel;

struct PoseCalibrationLook
{
    glm::vec3 background{0.0f};
    glm::vec3 circle{1.0f};
    float radius = 8.0f;    // pixels of the picture
    float thickness = 2.0f; // of the crosshair
};

// Draws the picture into `target` (scaled to its size). The circles are drawn again only when
// the setup marked them dirty or the resolution changed; the crosshair every call. False
// without a usable target.
bool RenderPoseCalibrationView(PoseSetupModel& model, glm::ivec2 resolution, const PoseCalibrationLook& look,
                               GlFbo& target);
