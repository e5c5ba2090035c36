#include "app/cluster/VornetFrameStepRegistration.h"

#include "app/Vorexa4App.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/util/Preferences.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "stage/StageQueries.h"
#include "panels/settings/PreferencesWindow.h"

namespace
{
// The interfaces named by "NICData" and "NICSync" are chosen on the first frame: the adapter
// list is filled by the device-source refresh, which is created after the controller.
bool gInterfacesApplied = false;

// The project reset's step that puts the machine back on its chosen adapters.
constexpr int kResetNetworkInterfaces = 37;

// The interface the machine preference names, or the local entry's own address when it names
// none: the reset's fresh local entry goes back onto the cluster's chosen adapters.
void ApplyPreferredInterface(VornetController& controller, const char* preference, int which)
{
    const VorexaDeviceNode& local = GetMachineList().Local();
    std::string address = which == 0 ? local.info.DataAddr : local.info.SyncAddr;
    GetPreferenceString(preference, address, false);
    if (address.empty()) address = which == 0 ? local.info.DataAddr : local.info.SyncAddr;
    controller.SelectNetworkInterface(address, which);
}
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
    r.Reset(kResetNetworkInterfaces, [] {
        VornetController* controller = GetVornetController();
        if (!controller) return;
        ApplyPreferredInterface(*controller, "NICData", 0);
        ApplyPreferredInterface(*controller, "NICSync", 1);
        // The edits of the reset itself (the fresh local entry named after the computer) are
        // not news for the other machines: the announcement when the load switches the
        // cluster on carries this machine as the show makes it, and an update sent after it
        // would take back the show's name.
        controller->ClearPendingPropertyUpdates();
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
        VornetController* controller = GetVornetController();
        return controller && controller->SelectNetworkInterface(address, kind);
    };
    // The interfaces offered are the adapters the choice is looked up in (the device sources'
    // network list, one address per adapter), so that every one offered can be taken.
    links.networkInterfaces = [] {
        std::vector<PreferencesNetworkInterface> list;
        if (const DeviceSourceList* sources = GetDeviceSources())
            if (const std::vector<DeviceSource>* nics = sources->GetFamilyList(DeviceFamily_Network))
                for (const DeviceSource& nic : *nics) list.push_back({nic.Addr, nic.Name});
        return list;
    };
    links.restartCluster = [] {
        if (VornetController* controller = GetVornetController()) controller->RestartCluster();
    };
}

void UnregisterFrameStep()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.selectNetworkInterface = nullptr;
    links.networkInterfaces = nullptr;
    links.restartCluster = nullptr;
}
