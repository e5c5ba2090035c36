// The pose setup's two-half editor view over its owner's editor canvas (the owner's picture of
// the stage with the virtual points on the left, its own image with the projected points on
// the right, lines joining the pairs), with its mouse and keys; and the inspector sections
// that list, pair and solve the points.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>

class PoseEstimationSetup;
class VpCaptureDevice;

struct PoseViewLayout
{
    glm::vec2 virtualMin{0.0f}, virtualMax{0.0f};     // left half, screen pixels
    glm::vec2 projectedMin{0.0f}, projectedMax{0.0f}; // right half
    glm::vec2 textAt{0.0f};                           // where the counts and status go
    glm::ivec2 resolution{1, 1};                      // the owner's resolution both stand for
    // An Okul camera's "Refresh device texture" in the view's menu; absent for other owners.
    std::function<void()> refreshDeviceTexture;
};

// Draws both halves and handles the mouse and keys while `hovered`.
void DrawPoseEditorView(PoseEstimationSetup& setup, VpCaptureDevice& owner, const PoseViewLayout& layout,
                        bool hovered);
// The mouse over the projected half as the calibration picture's crosshair: written here and,
// on the cluster's Primary, sent to the other machines; a machine connected to a Primary takes
// the Primary's instead of its own.
void PublishPoseCursor(PoseEstimationSetup& setup, glm::vec2 position);
// The status line of the last solve and its palette colour.
const char* PoseStatusText(int status, float error, char* buffer, int size, int& colour);

// "Virtual points", "Projected points", "Calibrate##projector3dcal" and "Fallbacks".
void DrawPoseInspectorSections(PoseEstimationSetup& setup, VpCaptureDevice& owner);

class PoseSetupModel;
// The virtual points' combo of a table row ("##vpp", "None" first, pair the row's current
// index): another pick pairs the row's point with it (-1 for None) as one undo step and solves.
// `namesTracker` adds each virtual point's tracker point to its label (the projected points').
void PickVirtualPointPair(PoseEstimationSetup& setup, PoseSetupModel& model, int pair, int64_t& virtualPointId,
                          bool namesTracker);
