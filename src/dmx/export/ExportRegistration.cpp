#include "dmx/export/ExportRegistration.h"

#include "app/project/ProjectManager.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "dmx/export/GdtfPackage.h"
#include "dmx/export/GdtfSnapshot.h"
#include "dmx/export/PersonalityPdf.h"
#include "graph/catalogue/LayerWindowVariables.h"
#include "graph/catalogue/VLayerWindow.h"
#include "graph/layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/DrawingHelpers.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

namespace
{
constexpr int kGdtfOverviewWindow = 43;

std::string TimelineNameOf(VLayer& layer)
{
    auto* timeline = dynamic_cast<VXTimeline*>(layer.TimelineObject());
    return timeline ? std::string(timeline->Name.Text()) : std::string();
}

// The overview's selection holds one object; opening it for another empties the other lists.
void OpenGdtfOverview(VXObject* object, std::vector<VXObject*> ProjectManager::*list)
{
    ProjectManager* pm = GetProjectManager();
    if (!pm || !object) return;
    pm->gdtfLayers.clear();
    pm->gdtfTimelines.clear();
    pm->gdtfTimelineGroups.clear();
    (pm->*list).push_back(object);
    if (WindowRegistryEntry* entry = RegistryEntry(kGdtfOverviewWindow); entry && entry->window)
        entry->window->open = true;
}

void DrawDmxPersonalitySection(VLayerWindow& window)
{
    SeparatorWithText("DMX personality");
    auto* layer = dynamic_cast<VLayer*>(window.ownerLayer);
    if (ImGui::Button("Export GDTF (Beta)", ImVec2(-1.0f, UiUnit())))
    {
        if (!layer) LogMessage("DMX", LogLevel_Warning, "No DMX personality to export");
        else OpenGdtfOverview(layer, &ProjectManager::gdtfLayers);
    }
    if (ImGui::Button("Export PDF", ImVec2(-1.0f, UiUnit())))
    {
        if (!layer) LogMessage("DMX", LogLevel_Warning, "No DMX personality to export");
        else StartPersonalityPdfExport(layer);
    }
}
}

bool StartPersonalityPdfExport(VLayer* layer)
{
    ProjectManager* pm = GetProjectManager();
    if (!pm || !layer) return false;
    // The worker gets a copy: the layer stays free for edits and removal while it writes.
    LayerDmxSnapshot snapshot = SnapshotLayerDmx(*layer, TimelineNameOf(*layer));
    if (!snapshot.HasDmxVariables())
    {
        LogMessage("DMX", LogLevel_Warning, "No DMX personality to export");
        return false;
    }
    if (pm->personalityPdfWorker.joinable()) return false;
    pm->personalityPdfState.store(1);
    std::atomic<int32_t>& state = pm->personalityPdfState;
    pm->personalityPdfWorker = std::thread(
        [sheet = std::move(snapshot), project = pm->projectName, &state] { RunPersonalityPdfExport(sheet, project, state); });
    return true;
}

void RegisterDmxExports(Registrar& registrar)
{
    (void)registrar;
    GetLayerWindowVariableHooks().drawDmxSection = DrawDmxPersonalitySection;
    ProjectExportHooks& finish = GetProjectExportHooks();
    // The user sees the exported package in its folder.
    finish.gdtfExportFinished = [] { ShellOpenPath(GdtfCacheFolder()); };
    finish.personalityPdfFinished = [](bool written) {
        if (written) ShellOpenPath(PersonalityPdfPath());
    };
}

void UnregisterDmxExports()
{
    GetLayerWindowVariableHooks().drawDmxSection = nullptr;
    ProjectExportHooks& finish = GetProjectExportHooks();
    finish.gdtfExportFinished = nullptr;
    finish.personalityPdfFinished = nullptr;
}
