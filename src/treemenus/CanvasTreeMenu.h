// The right-click menu of the canvas tree, asked for through GetCanvasTreeMenu().
#pragma once

// Once per frame from the main window, whether or not the menu is open: runs requested
// actions, opens the menu when asked, draws it and its new-canvas and new-collection popups.
void DrawCanvasTreeContextMenu();
