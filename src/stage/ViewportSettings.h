// The viewport's look: sky, floor and grid colours, the floor's tiles, the field of view and
// the draw-floor and show-warnings switches, with the defaults a first start shows. The
// colours, tiles and switches are the user's preferences (kept in the preferences store and
// edited in the Preferences window's viewport part); the field of view belongs to the project.
// Camera mode and smoothing are part of the project too and live with the viewport's
// navigation state (StageViewport::cameraMode, smoothCamera).
//
// Contents: the record; the helper sphere radius; the preferences part of the Preferences
// window, its reset and its store; the start-up hand-over of the stored values.
#pragma once

#include <glm/vec3.hpp>

#include <functional>
#include <string>

struct ViewportSettings
{
    glm::vec3 backgroundColour{0.6f, 0.64f, 0.69f};
    glm::vec3 gridColour{0.36f, 0.36f, 0.44f};
    glm::vec3 floorColour{0.15f, 0.17f, 0.2f};
    int tileCount = 10;  // 1..64
    int tileSize = 1;    // metres, 1..10
    int viewAngle = 60;  // vertical field of view, degrees
    bool drawFloor = true;
    bool showWarnings = true;
};

class StageViewport;

// The radius of the helper spheres drawn in the viewport, in millimetres (at least 1).
int& HelperSphereRadius();

// What a change of the helper sphere radius reaches outside the stage.
struct ViewportSettingsHooks
{
    // The calibration controller rebuilds its point spheres.
    std::function<void()> rebuildCalibrationSpheres;
};
ViewportSettingsHooks& GetViewportSettingsHooks();

// A colour as the preference holds it: the three parts in "%f", joined by ";".
std::string FormatColourPreference(const glm::vec3& colour);

// The viewport part of the Preferences window: sky colour, floor switch, and while the floor
// is drawn its colours and tiles, the helper sphere radius and "Reset". Live edits show at
// once; the preference is written when an edit is finished.
void DrawViewportPreferences();
// The "Helper sphere radius [mm]" field; a finished edit stores the radius (at least 1) and has
// every stage object rebuild its spheres.
void DrawHelperSphereRadiusSetting();
// The viewport camera's perspective: the field of view of its look over the viewport's aspect
// (16:9 before it has a size), near 0.01 and far 1000.
void UpdateViewportProjection();
// Every look default back (camera mode and smoothing stay), labels and hidden virtual objects
// off, the helper sphere radius 10, the floor rebuilt and the projection updated.
void ResetViewportPreferences();
// The settings menu's "Show warnings": the panel follows at once and the preference is written.
void SetShowWarnings(bool on);
// Writes the look preferences and the helper sphere radius.
void StoreViewportPreferences();
// The stored look read at start-up handed to the viewport (tiles and sizes held to their
// ranges), the helper sphere made at the stored radius, then the floor built.
void ApplyViewportPreferences(StageViewport& viewport, const ViewportSettings& stored, int helperSphereRadius);
