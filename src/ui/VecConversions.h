// The GLM vectors of the models and the ImGui vectors of the drawing calls, one into the other.
#pragma once

#include <glm/vec2.hpp>
#include <imgui.h>

inline ImVec2 Im(glm::vec2 v) { return ImVec2(v.x, v.y); }
inline glm::vec2 Gl(ImVec2 v) { return glm::vec2(v.x, v.y); }
