// The main window panels' one registration file: the viewport's menus, toolbar, overlays and
// mouse gestures, and (later) the menu bar, status bar, assets window, settings and
// preferences. Each panel binds its hooks and rows here.
#pragma once

class Registrar;

void RegisterPanels(Registrar& registrar);
void UnregisterPanels();
