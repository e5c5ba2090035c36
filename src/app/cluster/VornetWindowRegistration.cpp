// The cluster window's registration: the body of "Vornet management", the links it draws
// through, and the undo side of the machine-entry edits it records.
#include "app/cluster/VornetWindowRegistration.h"

#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/util/VersionInfo.h"
#include "core/wiring/Registrar.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/ContentDrawing.h"
#include "ui/Buttons.h"
#include "ui/WindowRegistry.h"
#include "panels/QuickTips.h"
#include "panels/TopStatusBar.h"

void UnmapOutputsForClusterSwitch()
{
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->UnmapRemoteOutputs();
}

void RegisterVornetWindow(Registrar& r, Vorexa4App& app)
{
    r.WindowBody(kVornetManagementWindowIndex, [] { DrawVornetManagementWindow(); });
    VornetWindowLinks& links = GetVornetWindowLinks();
    links.enabledChanged = [](bool) { UnmapOutputsForClusterSwitch(); };
    links.openQuickTips = [](const char* topic) { OpenQuickTips(nullptr, topic); };
    links.resetCanvasOverrides = [] { ResetCanvasContentOverrides(); };
    links.openProjectTransferWindow = [] {
        constexpr int kProjectTransferWindow = 41;
        if (WindowRegistryEntry* e = RegistryEntry(kProjectTransferWindow))
        {
            if (e->window) e->window->open = true;
            ExpandAndFocusWindow(e->title.c_str());
        }
    };
    links.projectName = [] {
        ProjectManager* pm = GetProjectManager();
        return pm ? pm->projectName : std::string();
    };
    links.buildText = [] { return ProgramVersion().Build; };
    links.objectCount = [] { return static_cast<uint32_t>(ProjectObjectCount()); };
    links.combineButtons = [&app] { return app.Preferences().clusterCombine; };
    GetRecordStageHandlers().machineProperty = [](const JsonValue& event, bool undo) {
        return GetMachineList().HandleUpdateDeviceProperty(event, undo);
    };
    BindClusterQuickSettings();
}

void BindClusterQuickSettings()
{
    GetTopStatusBarLinks().drawClusterQuickSettings = [] {
        if (VornetController* controller = GetVornetController()) controller->DrawQuickSettings();
    };
}

void UnregisterVornetWindow()
{
    GetRecordStageHandlers().machineProperty = nullptr;
    GetTopStatusBarLinks().drawClusterQuickSettings = nullptr;
    GetVornetWindowLinks() = VornetWindowLinks{};
    SetRegistryWindowDrawer(kVornetManagementWindowIndex, nullptr);
}
