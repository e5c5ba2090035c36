// Everything the cluster subsystem plugs in: the Vornet controller at its place in the creation
// order, with the local machine's role set right after it; the rows of the Vorsync controller,
// the per-frame and shut-down steps wait for the parts that are not built yet.
#include "cluster/ClusterRegistration.h"

#include "app/Vorexa4App.h"
#include "cluster/LocalMachineEntry.h"
#include "cluster/VornetController.h"
#include "core/wiring/Registrar.h"

#include <memory>

namespace
{
std::unique_ptr<VornetController> gOwned;
}

void RegisterCluster(Registrar& r, Vorexa4App& app)
{
    r.Awaiting(ControllerRow::VorsyncController, "Vorsync");
    r.Controller(ControllerRow::VornetController, [&app] {
        gOwned = std::make_unique<VornetController>();
        SetVornetController(gOwned.get());
        // Only -secondary sets both flags: the machine starts as a follower, not announced.
        const LaunchOptions& launch = app.Launch();
        if (app.mLocalMachine)
            app.mLocalMachine->SetRole(launch.secondary && launch.cluster ? MachineRole_Secondary : MachineRole_Primary);
    });
    r.Awaiting(UpdateRow::VorsyncFrame, "Vorsync");
    r.Awaiting(UpdateRow::ClusterTakeover, "role swap and takeover");
    r.Awaiting(UpdateRow::VorsyncInvite, "Vorsync");
    r.Awaiting(ShutdownRow::VornetStop, "per-frame Vornet step");
    r.Awaiting(ShutdownRow::VorsyncStop, "Vorsync");
    r.Awaiting(ShutdownRow::ClusterConnections, "Vornet connections");
}

void UnregisterCluster()
{
    SetVornetController(nullptr);
    gOwned.reset();
}
