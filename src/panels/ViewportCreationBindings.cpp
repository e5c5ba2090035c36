#include "panels/ViewportCreationBindings.h"
#include "panels/settings/PreferencesWindow.h"

#include "assets/VAsset.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageViewport.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportSettingsMenu.h"
#include "ui/NewObjectPopups.h"
#include "panels/StageObjectCreation.h"
#include "panels/ModelPlacing.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace
{
// The names of the project's 3D-model assets, in the order the menus count them.
std::vector<std::string> ModelAssetNames()
{
    std::vector<std::string> names;
    for (VAsset* asset : ProjectModelAssets()) names.push_back(asset->Name.Text());
    return names;
}
}  // namespace

void BindViewportCreation()
{
    RegisterBuiltNewStageObjectMakers();
    NewObjectPopupHooks& popups = GetNewObjectPopupHooks();
    popups.countObjectsOfType = [](int type) {
        if (type < ViewportActorType_Canvas || type > kLastViewportActorType) return 0u;
        return CountViewportActorsOfType(static_cast<ViewportActorType>(type));
    };
    popups.modelAssetNames = ModelAssetNames;
    GetStageCreationHooks().peopleModels = PeopleModelNames;

    // The settings menu's stored cameras, measuring tool and preferences entry.
    ViewportMenuHooks& menu = GetViewportMenuHooks();
    menu.storedCameraCount = [] { return static_cast<int>(StoredCameraPositions().size()); };
    menu.storedCameraName = [](int index) {
        const auto& cameras = StoredCameraPositions();
        return index >= 0 && index < static_cast<int>(cameras.size()) ? cameras[index].name : std::string();
    };
    menu.applyStoredCamera = [](int index) {
        if (StageViewport* viewport = GetStageViewport()) ApplyStoredCamera(*viewport, index);
    };
    menu.deleteStoredCamera = [](int index) { DeleteStoredCamera(index); };
    menu.drawSaveCameraForm = [] {
        if (DrawStoreCameraPosition()) ImGui::CloseCurrentPopup();
    };
    menu.toggleMeasureTool = ToggleMeasureMode;
    menu.gizmoAxesGlobal = [] { return GetGizmoSettings().globalSystem; };
    menu.setGizmoAxesGlobal = SetGizmoGlobalSystem;
    menu.isMeasuring = IsMeasureModeActive;
    // The settings menu's "Open preferences" opens and focuses the window on its UI tab (the
    // viewport's look).
    menu.openPreferences = [] {
        CurrentPreferencesTab() = PreferencesTab_UI;
        if (WindowRegistryEntry* entry = RegistryEntry(Window_Preferences))
        {
            if (entry->window) entry->window->open = true;
            // Brought forward and expanded where it already floats or sits behind a tab.
            RequestWindowFocus(entry->title);
        }
    };
}

void UnbindViewportCreation()
{
    UnregisterBuiltNewStageObjectMakers();
    NewObjectPopupHooks& popups = GetNewObjectPopupHooks();
    popups.countObjectsOfType = nullptr;
    popups.modelAssetNames = nullptr;
    GetStageCreationHooks().peopleModels = nullptr;
    GetViewportMenuHooks() = ViewportMenuHooks{};
}
