#include "cluster/VornetFrameStepRegistration.h"

#include "app/Vorexa4App.h"
#include "cluster/VornetController.h"
#include "core/wiring/Registrar.h"
#include "stage/StageQueries.h"
#include "ui/panels/settings/PreferencesWindow.h"

namespace
{
// The interfaces named by "NICData" and "NICSync" are chosen on the first frame: the adapter
// list is filled by the device-source refresh, which is created after the controller.
bool gInterfacesApplied = false;
}  // namespace

void RegisterFrameStep(Registrar& r, Vorexa4App& app)
{
    gInterfacesApplied = false;
    r.Update(UpdateRow::ClusterTakeover, [&app] {
        VornetController* controller = GetVornetController();
        if (!controller) return;
        if (!gInterfacesApplied)
        {
            gInterfacesApplied = true;
            controller->SelectNetworkInterface(app.Preferences().dataInterface, 0);
            controller->SelectNetworkInterface(app.Preferences().syncInterface, 1);
        }
        controller->CheckTakeover();
        // The stage's list is emptied earlier in the frame and shown under "Vornet:".
        for (const VornetController::ClusterWarning& warning : controller->warnings)
            StageWarnings().push_back({warning.kind, warning.text});
    });
    r.Shutdown(ShutdownRow::VornetStop, [] {
        if (VornetController* controller = GetVornetController()) controller->Stop();
    });
    BindPreferencesClusterLinks();
}

void BindPreferencesClusterLinks()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.selectNetworkInterface = [](const std::string& address, int kind) {
        if (VornetController* controller = GetVornetController()) controller->SelectNetworkInterface(address, kind);
    };
    links.restartCluster = [] {
        if (VornetController* controller = GetVornetController()) controller->RestartCluster();
    };
}

void UnregisterFrameStep()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.selectNetworkInterface = nullptr;
    links.restartCluster = nullptr;
}
