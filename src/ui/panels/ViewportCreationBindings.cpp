#include "ui/panels/ViewportCreationBindings.h"

#include "assets/VAsset.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/ViewportSettingsMenu.h"
#include "ui/NewObjectPopups.h"
#include "ui/panels/StageObjectCreation.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace
{
// The asset kind of 3D models.
constexpr int kModelAssetKind = 4;

// The project's 3D-model assets, those of the repository first.
std::vector<std::string> ModelAssetNames()
{
    std::vector<std::string> names;
    SceneRoot* root = GetSceneRoot();
    if (!root) return names;
    for (const std::vector<VAsset*>* list : {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()})
        for (VAsset* asset : *list)
            if (asset && asset->Type == kModelAssetKind) names.push_back(asset->Name.Text());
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
    menu.isMeasuring = IsMeasureModeActive;
    menu.openPreferences = [] {
        if (WindowRegistryEntry* entry = RegistryEntry(Window_Preferences); entry && entry->window) entry->window->open = true;
    };
}

void UnbindViewportCreation()
{
    UnregisterBuiltNewStageObjectMakers();
    NewObjectPopupHooks& popups = GetNewObjectPopupHooks();
    popups.countObjectsOfType = nullptr;
    popups.modelAssetNames = nullptr;
    GetViewportMenuHooks() = ViewportMenuHooks{};
}
