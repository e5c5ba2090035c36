#include "ui/panels/PanelsRegistration.h"

#include "core/wiring/Registrar.h"
#include "stage/StageViewport.h"
#include "stage/ViewportRegistration.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/DragTooltip.h"
#include "ui/panels/ViewportWindow.h"

PanelsAppSeams& GetPanelsAppSeams()
{
    static PanelsAppSeams seams;
    return seams;
}

void RegisterPanels(Registrar& registrar)
{
    // The "Viewport" window: the toolbar and the stage picture with its navigation and
    // overlays. The main window draws it itself (it pushes its own colours and padding
    // around the begin), so the registry pass leaves it alone; the body stays registered for
    // the wiring check and for tests that begin the window themselves.
    registrar.WindowBody(Window_Viewport, [] {
        if (StageViewport* viewport = GetStageViewport()) TakeViewportSectionOptions(*viewport);
        DrawViewportWindowBody();
    });
    SetRegistryWindowOwnerDrawn(Window_Viewport, true);
    GetPanelsAppSeams().drawViewportPanel = [] { DrawViewportPanel(); };
    GetPanelsAppSeams().drawDragTooltip = [] { DrawDragTooltip(); };
    // What the menus, help and viewport modes of the main window still wait for.
    registrar.Awaiting(ControllerRow::HelpState, "help and quick tips");
    registrar.Awaiting(UpdateRow::ViewportMode, "viewport modes");
}

void UnregisterPanels()
{
    SetRegistryWindowOwnerDrawn(Window_Viewport, false);
    GetPanelsAppSeams() = PanelsAppSeams{};
}
