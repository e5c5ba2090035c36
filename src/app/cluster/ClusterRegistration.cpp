// Everything the cluster subsystem plugs in: the machine entries and their connections; the
// Vornet controller at its place in the creation order; its switch behind the send seam, the
// video outputs and the Preferences window; the "Vornet" section of the project; and each part's
// own registration: commands, their handling, discovery, transfers, the cluster's windows and
// Vorsync. The steps of the parts not built yet name what they wait for.
#include "app/cluster/ClusterRegistration.h"
#include "assets/VAsset.h"
#include "assets/library/AssetLists.h"
#include "cluster/MachineInfoJson.h"

#include "app/MainMenuBar.h"
#include "app/Vorexa4App.h"
#include "app/cluster/ClusterWindows.h"
#include "app/cluster/EstablishmentRegistration.h"
#include "app/cluster/MachineEntriesRegistration.h"
#include "app/cluster/RunOnRegistration.h"
#include "app/cluster/TransferRegistration.h"
#include "cluster/VornetClusterLink.h"
#include "app/cluster/VornetCommandRegistration.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDiscovery.h"
#include "app/cluster/VornetFrameStepRegistration.h"
#include "app/cluster/VornetHandlerRegistration.h"
#include "app/cluster/VorsyncRegistration.h"
#include "app/cluster/VornetWindowRegistration.h"
#include "cluster/VorsyncController.h"
#include "app/project/ProjectManager.h"
#include "devices/DeviceController.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "stage/outputs/VideoOutputController.h"
#include "panels/settings/PreferencesWindow.h"

#include <memory>

namespace
{
std::unique_ptr<VornetController> gOwned;
VornetClusterLink gLink;

constexpr int kResetStopCluster = 11;
constexpr int kVornetStage = 6;  // "Loading Vornet..."
// Whether this load has come to its Vornet stage since the reset switched the cluster off.
bool gVornetStageReached = true;

void CreateVornetController(StartupPreferences& prefs, const LaunchOptions& launch)
{
    // The preference loader decided the start-up switch (-vornet, -secondary, "VornetOnStartup");
    // from here on the controller's switch is the only one.
    gOwned = std::make_unique<VornetController>(
        prefs.clusterEnabled, VornetSettingValues{&prefs.clusterCastAddress, &prefs.clusterCastPort, &prefs.clusterProjectsPath});
    SetVornetController(gOwned.get());
    SetClusterLink(&gLink);

    BindUpkeepHooks(*gOwned);
    // The announcement's "AssetList": every asset of the scene root, the repository's first as
    // in the machine's DataInfo, with its load state and whether its file was found, for the
    // Primary's comparison.
    gOwned->announcementFacts = [](ProjectInfoInputs& inputs) {
        AssetLists* lists = GetAssetLists();
        if (!lists) return;
        for (auto* list : {&lists->RepositoryAssets, &lists->DispersedAssets})
            for (VAsset* asset : list->Items())
                if (asset)
                    inputs.assets.push_back(
                        AssetPresenceRecord{asset->VXId(), static_cast<int32_t>(asset->state), static_cast<int32_t>(asset->fileFound)});
    };
    SetStartupRole(launch);
    gOwned->projectLoading = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && pm->IsLoading();
    };

    // The outputs' windows and inspector follow the same switch; Secondaries and Backups
    // collapse their user interface when the preference asks for it.
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.clusterEnabled = [] { return GetClusterLink().IsEnabled(); };
        outputs->Environment.collapseGuiOnSecondaries = [&prefs] { return prefs.clusterCollapseGui; };
        outputs->Environment.holdWindowOpening = [] {
            const VornetController* controller = GetVornetController();
            return controller && controller->PrimaryClaimHeld();
        };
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
    RegisterMachineEntries(r, app);
    r.Controller(ControllerRow::VornetController,
                 [&app] { CreateVornetController(app.mPreferences, app.Launch()); });
    RegisterVornetCommandHandlers(r, app);
    // A project reset leaves the cluster: the frame sync first, then Vornet, so that no link,
    // socket, port, discovery channel or sequence of the old project outlives it. The switch
    // stays off through the load until its "Vornet" section turns it on, after the machine
    // entries: the channel then opens with the identity the show gives this machine and
    // announces that one, never the one it had before the load. A project without a "Vornet"
    // section gets the switch back as the reset found it, at that section's stage; a new
    // project without a load gets the start-up choice again from the project manager.
    r.Reset(kResetStopCluster, [] {
        if (VorsyncController* vorsync = GetVorsyncController()) vorsync->Stop();
        if (VornetController* controller = GetVornetController())
        {
            controller->enabledBeforeReset = controller->enabled;
            controller->Stop();
        }
        // The frame sync's stop reopens its channel while it reaps the session, the cluster
        // being still on then: closed again here, it opens afresh once the switch is back on.
        if (VorsyncController* vorsync = GetVorsyncController()) vorsync->CloseChannel();
        gVornetStageReached = false;
    });
    r.LoadStage(kVornetStage, [](const rapidjson::Value& document) {
        gVornetStageReached = true;
        VornetController* controller = GetVornetController();
        if (!controller || !document.IsObject()) return;
        const auto section = document.FindMember("Vornet");
        if (section == document.MemberEnd() || !(section->value.IsObject() || section->value.IsArray()))
        {
            controller->enabled = controller->enabledBeforeReset;
            // As with the section's own switch: a Primary listens before it claims.
            controller->HoldPrimaryClaim();
        }
    });
    // A load that fails before that stage (a file that cannot be read or parsed, a failed
    // stage) ends through its final stage: the machine keeps the cluster it had, rather than
    // leaving it where no Primary can reach it again.
    r.LoadStage(ProjectManager::kStageCount, [](const rapidjson::Value&) {
        if (gVornetStageReached) return;
        gVornetStageReached = true;
        if (VornetController* controller = GetVornetController())
        {
            controller->enabled = controller->enabledBeforeReset;
            controller->HoldPrimaryClaim();
        }
    });
    // The devices of a show being read (its "Devices" stage comes first) wait for this stage:
    // until then the switch and the machine entries are not the show's, and a device's choice
    // of the machine it runs on, made once when it opens, would be made without them.
    GetDeviceControllerHooks().holdDeviceFrames = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && pm->IsLoading() && pm->loadStage <= kVornetStage;
    };
    r.Section(
        "Vornet",
        [](const rapidjson::Value& section) {
            VornetController* controller = GetVornetController();
            if (!controller) return;
            // A show saved while its cluster ran needs no role assignment to come back: each
            // follower listens on the ports its own entry stores, and the Primary connects the
            // entries stored connected at the load's Vornet start. An assignment would make the
            // Primary ignore the followers' status and announcements while it waits.
            controller->ReadSettings(section);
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
    RegisterClusterWindows(r);
    RegisterTransfer(r);
    RegisterVornetCommands(r, app);
    RegisterDiscovery(r);
    RegisterVornetWindow(r, app);
    RegisterFrameStep(r, app);
    RegisterVorsync(r, app);
    RegisterEstablishment(r);
    RegisterRunOn(r);
}

void UnregisterCluster()
{
    UnregisterVornetWindow();
    UnregisterFrameStep();
    UnregisterDiscovery();
    UnregisterClusterWindows();
    UnregisterVornetCommandHandlers();
    UnregisterTransfer();
    UnregisterVorsync();
    UnregisterEstablishment();
    UnregisterRunOn();
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.clusterEnabled = nullptr;
        outputs->Environment.collapseGuiOnSecondaries = nullptr;
        outputs->Environment.holdWindowOpening = nullptr;
    }
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.clusterEnabled = nullptr;
    links.clusterProjectsFolderChosen = nullptr;
    UnregisterVornetCommands();
    if (&GetClusterLink() == &gLink) SetClusterLink(nullptr);
    SetVornetController(nullptr);
    gOwned.reset();
    GetDeviceControllerHooks().holdDeviceFrames = nullptr;
    UnregisterMachineEntries();
}
