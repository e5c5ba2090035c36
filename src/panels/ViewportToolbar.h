// The narrow column of buttons on the left of the Viewport window: viewport preferences,
// vertex snapping, the gizmo mode and one button per kind of stage object, each created by a
// click (at a default place or through a creation popup) or by dragging it into the picture.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The sections' open flags (part of the workspace layout) and what the toolbar saw this frame.
struct ViewportToolbarState
{
    enum Section
    {
        Section_Settings = 0,
        Section_Transform,
        Section_Objects,
        Section_Okul,
        Section_Tools,
        kSectionCount
    };
    bool sections[kSectionCount] = {true, true, true, true, true};
    bool hovered = false;
    bool scrollbarShown = false;
    bool scrollbarDragged = false;
    // When the video-screen and thrower buttons were pressed (ms of the process clock; 0 none).
    double videoScreenPress = 0.0;
    double throwerPress = 0.0;
};
ViewportToolbarState& GetViewportToolbarState();
// The workspace keys of the five sections, in section order.
extern const char* const kToolbarSectionKeys[ViewportToolbarState::kSectionCount];

// The measuring tool's atlas icon, on its button and in the add menu.
constexpr int kMeasureToolIcon = 54;

// The split buttons create the first entry of the add menu's kind lists (StageObjectCreation.h).

// The gizmo mode shared by the toolbar, the gizmo keys and the gizmo: 0 translate, 1 rotate,
// 2 scale.
int& GizmoMode();
// The gizmo's coordinate system, shared by the viewport menu and the W key: true for the
// world axes, false for the selection's own axes.
bool& GizmoAxesGlobal();

// What the toolbar's buttons ask of the object creation, the measuring tool and the project
// manager. An empty hook makes its button do nothing (and, where noted, hides it).
struct ViewportToolbarHooks
{
    // Makes one stage object of the kind (and variant) at the point, as one undo step.
    std::function<void(int32_t kind, int32_t variant, glm::vec3 point)> addObjectAt;
    // Gets a creation popup ready for the kind (model index -1).
    std::function<void(int32_t kind, int32_t modelIndex)> prepareNewObjectRequest;
    // The project manager's fixture-placement import, placed at the point.
    std::function<void(glm::vec3 point)> requestFixturePlacement;
    // The distance measuring tool: toggled by its button, ended by Escape, and whether one runs.
    std::function<void()> toggleMeasureTool;
    std::function<void()> endMeasureTool;
    std::function<bool()> measureToolActive;
    // Counts that show or hide buttons: fixture models, 3D-model assets, people models.
    std::function<int()> fixtureModelCount;
    std::function<int()> modelAssetCount;
    std::function<int()> peopleModelCount;
    // Places person model `index` at the point.
    std::function<void(int index, glm::vec3 point)> addPerson;
    // Half the floor grid's side in metres (cell size times cell count).
    std::function<float()> gridHalfExtent;
    // The five section flags as the workspace layout keeps them ("toolbarSettings" ...); when
    // empty the toolbar keeps its own (ViewportToolbarState::sections).
    std::function<bool*()> sectionFlags;
    // Draws the popups opened by name here (creation popups, fixture and primitive menus,
    // "main_viewport_settings"), in the toolbar's id scope.
    std::function<void()> drawPopups;
};
ViewportToolbarHooks& GetViewportToolbarHooks();

// The random source of the click placements; tests make it fixed.
void SetToolbarRandom(std::function<float()> uniform01);

// Draws the toolbar child window; width is the column's width in pixels. The picture's texture
// (0 for none) shows its left slice behind the buttons.
void DrawViewportToolbar(unsigned imageTexture, float contentWidth);
// The column's width for the current UI scale (one button and the margins).
float ViewportToolbarWidth();

// Names of the popups the toolbar opens.
inline constexpr const char* kPopupViewportSettings = "main_viewport_settings";
inline constexpr const char* kPopupProjectorCreate = "main_viewport_projector_context_menu";
inline constexpr const char* kPopupModelCreate = "main_viewport_batch_context_menu";
inline constexpr const char* kPopupFixture = "main_viewport_fixture_context_menu";
inline constexpr const char* kPopupPrimitive = "main_viewport_primitive_context_menu";
inline constexpr const char* kPopupVideoScreenCreate = "main_viewport_video_screen_context_menu";
inline constexpr const char* kPopupThrowerCreate = "main_viewport_thrower_context_menu";
inline constexpr const char* kPopupVideoScreenKinds = "main_viewport_video_screen_context_menu_options";
inline constexpr const char* kPopupThrowerKinds = "main_viewport_thrower_context_menu_options";
