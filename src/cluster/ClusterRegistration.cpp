// Everything the cluster subsystem plugs in: the Vornet controller at its place in the creation
// order, with the local machine's role set right after it; its switch behind the send seam, the
// video outputs and the Preferences window; the "Vornet" section of the project. The Vorsync
// controller and the per-frame and shut-down steps wait for the parts that are not built yet.
#include "cluster/ClusterRegistration.h"

#include "app/MainMenuBar.h"
#include "app/Vorexa4App.h"
#include "cluster/LocalMachineEntry.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDiscovery.h"
#include "cluster/VornetWindowRegistration.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "outputs/VideoOutputController.h"
#include "ui/panels/settings/PreferencesWindow.h"

#include <memory>

namespace
{
std::unique_ptr<VornetController> gOwned;
VornetClusterLink gLink;

void CreateVornetController(StartupPreferences& prefs, const LaunchOptions& launch, LocalMachineEntry* local)
{
    // The preference loader decided the start-up switch (-vornet, -secondary, "VornetOnStartup");
    // from here on the controller's switch is the only one.
    gOwned = std::make_unique<VornetController>(
        prefs.clusterEnabled, VornetSettingValues{&prefs.clusterCastAddress, &prefs.clusterCastPort, &prefs.clusterProjectsPath});
    SetVornetController(gOwned.get());
    SetClusterLink(&gLink);

    // Only -secondary sets both flags: the machine starts as a follower, not announced.
    if (local)
        local->SetRole(launch.secondary && launch.cluster ? MachineRole_Secondary : MachineRole_Primary);

    // The outputs' windows and inspector follow the same switch; Secondaries and Backups
    // collapse their user interface when the preference asks for it.
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.clusterEnabled = [] { return GetClusterLink().IsEnabled(); };
        outputs->Environment.collapseGuiOnSecondaries = [&prefs] { return prefs.clusterCollapseGui; };
    }
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.clusterEnabled = [] { return GetClusterLink().IsEnabled(); };
    links.clusterProjectsFolderChosen = [](const std::vector<std::filesystem::path>& folders) {
        if (VornetController* controller = GetVornetController()) controller->OnProjectsFolderChosen(folders);
    };
}
}  // namespace

void RegisterCluster(Registrar& r, Vorexa4App& app)
{
    r.Awaiting(ControllerRow::VorsyncController, "Vorsync");
    r.Controller(ControllerRow::VornetController,
                 [&app] { CreateVornetController(app.mPreferences, app.Launch(), app.mLocalMachine.get()); });
    r.Section(
        "Vornet",
        [](const rapidjson::Value& section) {
            if (VornetController* controller = GetVornetController()) controller->ReadSettings(section);
        },
        [](JsonWriter& writer, bool) {
            if (VornetController* controller = GetVornetController()) controller->WriteSettings(writer, NoVornetEntry());
            else
            {
                writer.StartObject();
                writer.Key("Enabled");
                writer.Bool(false);
                writer.EndObject();
            }
        });
    r.Awaiting(UpdateRow::VorsyncFrame, "Vorsync");
    RegisterDiscovery(r);
    RegisterVornetWindow(r, app);
    r.Awaiting(UpdateRow::VorsyncInvite, "Vorsync");
    r.Awaiting(ShutdownRow::VornetStop, "per-frame Vornet step");
    r.Awaiting(ShutdownRow::VorsyncStop, "Vorsync");
    r.Awaiting(ShutdownRow::ClusterConnections, "Vornet connections");
}

void UnregisterCluster()
{
    UnregisterVornetWindow();
    UnregisterDiscovery();
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.clusterEnabled = nullptr;
        outputs->Environment.collapseGuiOnSecondaries = nullptr;
    }
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.clusterEnabled = nullptr;
    links.clusterProjectsFolderChosen = nullptr;
    if (&GetClusterLink() == &gLink) SetClusterLink(nullptr);
    SetVornetController(nullptr);
    gOwned.reset();
}
