// What a stage object adds to the marks the Viewport window writes over the stage picture:
// labels at world points and lines between world points (a tracking system names its trackers
// and joins them to their LEDs). The window projects them with the viewport's camera.
#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

struct ViewportOverlayLabel
{
    glm::vec3 position{0.0f};
    std::string text;
    // Drawn in the error colour (a tracker without data).
    bool error = false;
};

struct ViewportOverlayLine
{
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    glm::vec3 colour{1.0f};
};

struct ViewportOverlayMarks
{
    std::vector<ViewportOverlayLabel> labels;
    std::vector<ViewportOverlayLine> lines;
};
