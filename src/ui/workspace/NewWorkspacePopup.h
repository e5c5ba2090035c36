// The "New workspace" popup of the main menu bar: a name for the window layout as it stands,
// which becomes a workspace of its own and the one shown.
#pragma once

class WorkspaceManager;

// Drawn once per frame inside the main menu bar; opens when the manager's popup request is set.
void DrawNewWorkspacePopup(WorkspaceManager& manager);
