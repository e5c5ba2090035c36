// Small spheres at a pose setup's virtual points in the 3-D view, so that the user sees where
// the picked world points are; their radius is the "Helper sphere radius [mm]" preference.
#pragma once

#include <glm/vec3.hpp>

class PoseSetupModel;

// Draws one sphere per virtual point in `colour` while the setup's "Draw helper spheres" is on;
// the positions are taken again whenever the setup marked them dirty. True when drawn.
bool DrawPoseHelperSpheres(PoseSetupModel& model, const glm::vec3& colour);
