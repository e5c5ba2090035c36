#include "app/PreferencesWindowLinks.h"

#include "app/StartupPreferences.h"
#include "app/project/LayerTemplates.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/util/MachineSelection.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/Preferences.h"
#include "render/shaders/DefaultTextures.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"
#include "panels/settings/PreferencesWindow.h"

#include <cstdint>

void BindPreferencesWindowLinks(StartupPreferences& p)
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    ShellPreferencePointers& v = links.values;
    v.checkUpdates = &p.checkUpdates;
    v.blankProject = &p.blankProject;
    v.useHmsf = &p.useHmsf;
    v.snapToFrame = &p.snapToFrame;
    v.snapping = &p.snapping;
    v.defaultMarkerAsCue = &p.defaultMarkerAsCue;
    v.defaultSectionDuration = &p.defaultSectionDuration;
    v.defaultLayerDuration = &p.defaultLayerDuration;
    v.showClock = &p.showClock;
    v.logBlinkTime = &p.logBlinkTime;
    v.connectionCurvature = &p.connectionCurvature;
    v.transparencyGrid = &p.transparencyGrid;
    v.logoBrightness = &p.logoBrightness;
    v.clusterProjectsPath = &p.clusterProjectsPath;
    v.clusterCastAddress = &p.clusterCastAddress;
    v.clusterCastPort = &p.clusterCastPort;
    v.syncCastAddress = &p.syncCastAddress;
    v.syncCastPort = &p.syncCastPort;
    v.clusterOnStartup = &p.clusterOnStartup;
    v.clusterCombine = &p.clusterCombine;
    v.clusterCollapseGui = &p.clusterCollapseGui;
    // "FullScreen" is read once by the main window's creation; the window keeps the stored
    // value in its own record.
    v.fullScreen = &PreferencesWindowOwnValues().fullScreen;
    ReadBoolPreference("FullScreen", *v.fullScreen);

    // An editor path chosen in the UE tab's file dialog is stored under "<name>_path".
    SetUnrealEditorPathPreferenceWriter([](const std::string& name, const std::string& value) {
        SetPreferenceString(name, value);
    });

    links.pixelEpsilon = []() -> VXCallbackProperty<float>* {
        ProjectSettings* settings = GetProjectSettings();
        return settings ? &settings->pixelEpsilon : nullptr;
    };
    links.clearCache = [] {
        ProjectManager* pm = GetProjectManager();
        return pm && pm->ClearCache();
    };
    links.writeTemplate = WriteLayerTemplateInfo;
    // Texture thumbnails are drawn over the render resources' grid texture while it is on.
    links.setTransparencyGrid = [](bool on) {
        ThumbnailTexture grid;
        if (const GlTextureRef& texture = DefaultTextures().TransparencyGridTexture)
        {
            grid.id = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture->GetId()));
            grid.width = texture->GetWidth();
            grid.height = texture->GetHeight();
        }
        SetTransparencyGrid(on, grid);
    };
    // The scale the user interface was built with at start-up.
    const float scale = UiScale;
    links.uiScaleInUse = [scale] { return scale; };
    links.localDataAddress = [] {
        const MachineEntry* entry = GetLocalMachine();
        return entry ? entry->DataAddr() : std::string();
    };
}

void UnbindPreferencesWindowLinks()
{
    GetPreferencesWindowLinks() = PreferencesWindowLinks{};
    SetTransparencyGrid(false, ThumbnailTexture{});
    SetUnrealEditorPathPreferenceWriter(nullptr);
}
