// The tree menus' one registration file: the main window's draw of the canvas-tree and
// object-tree menus and the per-frame step that lets them act again.
#pragma once

class Registrar;

void RegisterTreeMenus(Registrar& registrar);
void UnregisterTreeMenus();
