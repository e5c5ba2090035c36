#include "graph/catalogue/CatalogueRegistration.h"

#include "core/wiring/Registrar.h"
#include "graph/catalogue/NodeCatalogue.h"

void RegisterNodeCatalogue(Registrar& r)
{
    // Near the end of shut-down, after every holder of nodes is gone: no node may use its
    // entry after this.
    r.Shutdown(ShutdownRow::StartupTables, [] { FreeStartupTables(); });
}

// A registrar that goes without running its shut-down rows leaves the catalogue to the next
// build, which frees what it finds first.
void UnregisterNodeCatalogue() {}
