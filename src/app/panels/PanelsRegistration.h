// The main window panels' one registration file: the viewport's menus, toolbar, overlays and
// mouse gestures, the Assets window, and (later) the menu bar, status bar, settings and
// preferences. Each panel binds its hooks and rows here.
#pragma once

#include <functional>

class Registrar;

// What the main window's draw calls of the panels, each once per frame at its place.
struct PanelsAppSeams
{
    // The "Viewport" window (it begins and ends the window itself).
    std::function<void()> drawViewportPanel;
    // The "Assets" window (it begins and ends the window itself and runs the asset tree menu).
    std::function<void()> drawAssetsWindow;
    // The tooltip that follows a drag, last in the main window's draw.
    std::function<void()> drawDragTooltip;
};
PanelsAppSeams& GetPanelsAppSeams();

void RegisterPanels(Registrar& registrar);
void UnregisterPanels();
