#include "cluster/EstablishmentRegistration.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/wiring/Registrar.h"
#include "ui/panels/settings/PreferencesWindow.h"

namespace
{
constexpr int kStartingVornetStage = 23;  // "Starting Vornet..."
}

void RegisterEstablishment(Registrar& r)
{
    // The load's Vornet start: the machines the project was saved connected to are connected
    // again from a Primary. A show whose own "Vornet" section turned the cluster on (not a copy
    // the Primary asked this machine to open) starts its cluster: once the load has finished,
    // a Primary tells the machines of its group their roles, group and ports again.
    r.LoadStage(kStartingVornetStage, [](const auto&) {
        VornetController* c = GetVornetController();
        if (!c) return;
        c->ConnectMarkedMachines();
        if (ProjectSettings* settings = GetProjectSettings(); settings && c->enabled && !c->openedForCluster)
            settings->transferPending.SetSilently(true);
    });
    r.Controller(ControllerRow::ProjectManager, [] {
        if (ProjectManager* pm = GetProjectManager())
            pm->hooks.assignClusterRoles = [] {
                if (VornetController* c = GetVornetController()) c->StartRoleAssignment();
            };
    });
    // Runs after Vorsync's own binding of the same row: the session ends and its channel opens
    // again with the new port, then the machines' sync links are listened for anew.
    r.Controller(ControllerRow::VorsyncController, [] {
        GetPreferencesWindowLinks().reopenSyncPorts = [] {
            if (VorsyncController* s = GetVorsyncController()) s->Stop();
            if (VornetController* c = GetVornetController()) c->RestartSyncPorts();
        };
    });
}

void UnregisterEstablishment()
{
    if (ProjectManager* pm = GetProjectManager()) pm->hooks.assignClusterRoles = nullptr;
    GetPreferencesWindowLinks().reopenSyncPorts = nullptr;
}
