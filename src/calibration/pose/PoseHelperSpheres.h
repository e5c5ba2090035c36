// Small spheres at a pose setup's virtual points in the 3-D view, so that the user sees where
// the picked world points are; their radius is the "Helper sphere radius [mm]" preference.
#pragma once

#include <glm/vec3.hpp>

#include <vector>

class PoseSetupModel;

// Draws one sphere per virtual point in `colour` while the setup's "Draw helper spheres" is on;
// the positions are taken again whenever the setup marked them dirty. True when drawn.
bool DrawPoseHelperSpheres(PoseSetupModel& model, const glm::vec3& colour);
// Whether the spheres show and where they will be drawn (the positions the next draw takes),
// appended to a picture key.
void AppendPoseHelperSphereKey(const PoseSetupModel& model, std::vector<float>& key);
