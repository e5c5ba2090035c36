#include "ui/panels/PanelsRegistration.h"

#include "core/wiring/Registrar.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageViewport.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportRegistration.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/ViewportWindow.h"
#include "ui/panels/ViewportAddMenu.h"
#include "ui/panels/ViewportCreationBindings.h"
#include "ui/treemenus/TreeMenuHooks.h"

#include <imgui.h>

void RegisterPanels(Registrar& registrar)
{
    // The "Viewport" window: the stage picture with its navigation and overlays.
    registrar.WindowBody(Window_Viewport, [] {
        if (StageViewport* viewport = GetStageViewport()) TakeViewportSectionOptions(*viewport);
        DrawViewportPanel();
    });
    // The object menu finds the object under a right click in the pick target, frames the
    // selection with its "Focus" entry and stays shut while surface points are placed.
    ObjectTreeMenuHooks& objectMenu = GetObjectTreeMenuHooks();
    objectMenu.objectAtViewportPixel = [](StageViewport& viewport, glm::vec2 pixel) {
        return viewport.PickActorAt(glm::ivec2(pixel));
    };
    objectMenu.frameSelection = [] { GetSelectionBounds(); };
    objectMenu.surfacePickActive = [] { return SurfacePointPlacing().mode == 1; };
    // While surface points are placed, right clicks open no add menu either.
    GetViewportAddMenuLinks().pointPickWaiting = [] { return SurfacePointPlacing().mode == 1; };
    // The Preferences window: the viewport's look.
    registrar.WindowBody(Window_Preferences, [] {
        if (ImGui::CollapsingHeader("Viewport", ImGuiTreeNodeFlags_DefaultOpen)) DrawViewportPreferences();
    });
    // The add menu, the creation popups and the settings menu: the new-object makers of the
    // kinds the program has, and what the menus read of the stage and the assets.
    BindViewportCreation();
    // What the menus, help and viewport modes of the main window still wait for.
    registrar.Awaiting(ControllerRow::HelpState, "help and quick tips");
    registrar.Awaiting(UpdateRow::ViewportMode, "viewport modes");
}

void UnregisterPanels()
{
    UnbindViewportCreation();
    ObjectTreeMenuHooks& objectMenu = GetObjectTreeMenuHooks();
    objectMenu.objectAtViewportPixel = nullptr;
    objectMenu.frameSelection = nullptr;
    objectMenu.surfacePickActive = nullptr;
    GetViewportAddMenuLinks().pointPickWaiting = nullptr;
}
