#include "app/cluster/EstablishmentRegistration.h"

#include "app/project/ProjectManager.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/wiring/Registrar.h"
#include "panels/settings/PreferencesWindow.h"

namespace
{
constexpr int kStartingVornetStage = 23;  // "Starting Vornet..."
}

void RegisterEstablishment(Registrar& r)
{
    // The load's Vornet start: the machines the project was saved connected to are connected
    // again from a Primary.
    r.LoadStage(kStartingVornetStage, [](const auto&) {
        if (VornetController* c = GetVornetController()) c->ConnectMarkedMachines();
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
