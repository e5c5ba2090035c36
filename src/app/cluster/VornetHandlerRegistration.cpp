// The received commands reach the project manager (save, snapshots, assets, the project the
// Primary asks this machine to open), the assets window's presence check and the logic nodes'
// question who sent the object event they are handling.
#include "app/cluster/VornetHandlerRegistration.h"

#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/wiring/Registrar.h"
#include "logicdata/LogicAppLinks.h"
#include "panels/AssetsWindow.h"

namespace
{
void BindReceivedCommandLinks()
{
    VornetController* controller = GetVornetController();
    if (!controller) return;
    VornetController::ReceivedCommandLinks& links = controller->receivedLinks;
    links.projectCommand = [](int command, const std::string& payload, bool fromPrimary) {
        ProjectManager* pm = GetProjectManager();
        return pm ? pm->CarryOutClusterCommand(command, payload, fromPrimary) : VornetCommandOutcome::Failed;
    };
    links.openProjectForCluster = [](const std::filesystem::path& path) {
        // The load will be the cluster's: its "Vornet" section turns the cluster on, and its end
        // is reported to the Primary. It waits for a load still running, and is marked as the
        // cluster's only when it starts.
        if (ProjectManager* pm = GetProjectManager()) pm->RequestClusterOpen(path);
    };
    GetLogicAppLinks().objectEventSender = []() -> const MachineEntry* {
        const VornetController* c = GetVornetController();
        return c ? c->objectEventSender : nullptr;
    };
    GetAssetsClusterHooks().checkPresence = [] {
        if (VornetController* c = GetVornetController()) c->StartAssetPresenceCheck();
    };
}
}  // namespace

namespace
{
// A load the cluster asked for starts: the cluster's mark is set for its length. It has
// finished: the mark ends, and the next frame step tells the Primary what was opened.
void BindAfterClusterLoad(ProjectManager& pm)
{
    pm.hooks.beginClusterOpen = [] {
        if (VornetController* c = GetVornetController()) c->openedForCluster = true;
    };
    pm.hooks.leadsCluster = [] {
        const VornetController* c = GetVornetController();
        return c && c->enabled && GetMachineList().Local().NodeRole() == MachineRole_Primary;
    };
    pm.hooks.setClusterAfterLoad = [] {
        if (VornetController* c = GetVornetController())
        {
            c->openedForCluster = false;
            c->projectLoadedNotice = true;
        }
    };
}
}  // namespace

void RegisterVornetCommandHandlers(Registrar& r, Vorexa4App&)
{
    // Each runs right after its owner is made, in the same row.
    r.Controller(ControllerRow::VornetController, BindReceivedCommandLinks);
    r.Controller(ControllerRow::ProjectManager, [] {
        if (ProjectManager* pm = GetProjectManager()) BindAfterClusterLoad(*pm);
    });
}

void UnregisterVornetCommandHandlers()
{
    GetLogicAppLinks().objectEventSender = nullptr;
    GetAssetsClusterHooks().checkPresence = nullptr;
    if (ProjectManager* pm = GetProjectManager())
    {
        pm->hooks.setClusterAfterLoad = pm->hooks.beginClusterOpen = nullptr;
        pm->hooks.leadsCluster = nullptr;
    }
    if (VornetController* controller = GetVornetController()) controller->receivedLinks = {};
}
