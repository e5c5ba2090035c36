#include "app/dmx/export/ExportRegistration.h"

#include "app/project/ProjectManager.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "dmx/export/GdtfPackage.h"
#include "dmx/export/GdtfSnapshot.h"
#include "dmx/export/PersonalityPdf.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "dmx/export/GdtfExportDialog.h"
#include "ui/DrawingHelpers.h"
#include "ui/ToolWindowsPass.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

namespace
{
constexpr int kGdtfOverviewWindow = 43;
constexpr int kGdtfOverviewStep = 17;

std::string TimelineNameOf(VLayer& layer)
{
    auto* timeline = dynamic_cast<VXTimeline*>(layer.TimelineObject());
    return timeline ? std::string(timeline->Name.Text()) : std::string();
}

VWindowBase* OverviewWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(kGdtfOverviewWindow);
    return entry ? entry->window : nullptr;
}

// The overview's selection holds one object; opening it for another empties the other lists.
template <typename T>
void OpenGdtfOverview(T* object, std::vector<T*> GdtfExportSelection::*list)
{
    ProjectManager* pm = GetProjectManager();
    if (!pm || !object) return;
    pm->gdtfSelection.Clear();
    (pm->gdtfSelection.*list).push_back(object);
    if (VWindowBase* window = OverviewWindow()) window->open = true;
}

// "Export GDTF": one export at a time; the worker's end is finished by the project manager's
// per-frame step.
void StartGdtfExport(GdtfExportJob job)
{
    ProjectManager* pm = GetProjectManager();
    if (!pm || !job || pm->gdtfWorker.joinable()) return;
    pm->gdtfWorkerState.store(1);
    std::atomic<int32_t>& state = pm->gdtfWorkerState;
    pm->gdtfWorker = std::thread([job = std::move(job), &state] { job(state); });
}

void DrawGdtfOverviewStep()
{
    ProjectManager* pm = GetProjectManager();
    VWindowBase* window = OverviewWindow();
    if (!pm || !window || !window->open) return;
    DrawGdtfExportDialog(pm->gdtfSelection, window->open, StartGdtfExport);
}

void DrawDmxPersonalitySection(VLayerWindow& window)
{
    SeparatorWithText("DMX personality");
    auto* layer = dynamic_cast<VLayer*>(window.ownerLayer);
    if (ImGui::Button("Export GDTF (Beta)", ImVec2(-1.0f, UiUnit())))
    {
        if (!layer) LogMessage("DMX", LogLevel_Warning, "No DMX personality to export");
        else OpenGdtfOverview(layer, &GdtfExportSelection::layers);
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
    GetLayerWindowVariableHooks().drawDmxSection = DrawDmxPersonalitySection;
    // The overview's openers in the timeline and group inspectors, its step in the tool
    // windows pass, and its selection's upkeep when objects go.
    TimelineGdtfExportHook() = [](VXTimeline& timeline) { OpenGdtfOverview(&timeline, &GdtfExportSelection::timelines); };
    GetTimelineGroupHooks().exportPersonality = [](VXTimelineGroup* group) {
        OpenGdtfOverview(group, &GdtfExportSelection::timelineGroups);
    };
    ToolWindowStep(kGdtfOverviewStep).draw = DrawGdtfOverviewStep;
    registrar.Removal(RemovalStep::DmxExportSelection, [](const RemovalPayload& removed) {
        if (ProjectManager* pm = GetProjectManager()) pm->gdtfSelection.Forget(removed);
    });
    ProjectExportHooks& finish = GetProjectExportHooks();
    // The user sees the exported package in its folder.
    finish.gdtfExportFinished = [] { ShellOpenPathOrNotify(GdtfCacheFolder()); };
    finish.personalityPdfFinished = [](bool written) {
        if (written) ShellOpenPathOrNotify(PersonalityPdfPath());
    };
}

void UnregisterDmxExports()
{
    GetLayerWindowVariableHooks().drawDmxSection = nullptr;
    TimelineGdtfExportHook() = nullptr;
    GetTimelineGroupHooks().exportPersonality = nullptr;
    ToolWindowStep(kGdtfOverviewStep).draw = nullptr;
    ProjectExportHooks& finish = GetProjectExportHooks();
    finish.gdtfExportFinished = nullptr;
    finish.personalityPdfFinished = nullptr;
}
