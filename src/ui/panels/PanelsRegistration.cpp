#include "ui/panels/PanelsRegistration.h"

#include "core/wiring/Registrar.h"

void RegisterPanels(Registrar& registrar)
{
    // What the menus, help and viewport modes of the main window still wait for.
    registrar.Awaiting(ControllerRow::HelpState, "help and quick tips");
    registrar.Awaiting(UpdateRow::ViewportMode, "viewport modes");
}

void UnregisterPanels() {}
