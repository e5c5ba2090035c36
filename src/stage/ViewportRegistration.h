// What the stage viewport plugs into the program: the process-wide viewport, the "Viewport"
// window's body, the camera options taken from the project's viewport section each frame and
// the viewport picture of a run's screenshot folder. Called from the stage's registration.
#pragma once

#include <array>

class Registrar;
class StageViewport;

void RegisterStageViewport(Registrar& registrar);
void UnregisterStageViewport();
// The project's viewport section's camera options handed to the viewport; the window's body
// calls it before each frame's drawing.
void TakeViewportSectionOptions(StageViewport& viewport);
// The camera mode chosen from a menu or a key: the project's viewport section holds it (the
// next frame takes it from there) and the viewport has it at once. Logs the switch.
void SetViewportCameraMode(StageViewport* viewport, int mode);
// The viewport picture written as "Viewport.png" into folder (GL context current); a viewport
// that was never shown is rendered once at 1280 x 720 first.
bool WriteViewportScreenshot(const char* folder);
// The floor point under a main-window point (screen pixels); the origin when none is hit.
std::array<float, 3> StageDropPoint(float windowX, float windowY);
