// The viewport's settings menu "main_viewport_settings" (camera views, stored positions, camera
// mode, labels, virtual objects, gizmo axes, screenshot scale, preferences) and the popups the
// toolbar and the viewport open to create objects: the new-object popups, the primitive chooser
// and the fixture chooser. Drawn every frame, once in the toolbar's scope (objects land at a
// random point near the origin) and once in the viewport's (they land under the mouse).
#pragma once

#include <functional>
#include <string>

inline constexpr const char* kViewportSettingsPopup = "main_viewport_settings";
inline constexpr const char* kPrimitiveChooserPopup = "main_viewport_primitive_context_menu";
inline constexpr const char* kFixtureChooserPopup = "main_viewport_fixture_context_menu";

// What the viewport menus ask of the parts that own the state they show. An unset entry shows
// its menu item disabled (or logs that it is not available).
struct ViewportMenuHooks
{
    // Stored camera positions: count, name, apply, delete, and the "save current camera" form.
    std::function<int()> storedCameraCount;
    std::function<std::string(int index)> storedCameraName;
    std::function<void(int index)> applyStoredCamera;
    std::function<void(int index)> deleteStoredCamera;
    std::function<void()> drawSaveCameraForm;
    // The distance measuring tool.
    std::function<void()> toggleMeasureTool;
    std::function<bool()> isMeasuring;
    // The gizmo's axes: world (true) or the object's own (false).
    std::function<bool()> gizmoAxesGlobal;
    std::function<void(bool global)> setGizmoAxesGlobal;
    // Opens the Preferences window on its UI tab.
    std::function<void()> openPreferences;
};
ViewportMenuHooks& GetViewportMenuHooks();

// One call per frame in each scope that opens these popups.
void DrawViewportSettingsMenu(bool atMouse);
