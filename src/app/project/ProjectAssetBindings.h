// What the assets ask of the project manager and its settings (AssetHooks), answered by this
// project manager: notifications, the busy message, project files and layer templates met
// among imported files, and the project settings the asset code reads.
#pragma once

class ProjectManager;

// Binds the hooks to the manager; the project manager's start-up does this.
void BindAssetsToProject(ProjectManager& manager);
// Unbinds them again when they are still the manager's (the project manager goes).
void UnbindAssetsFromProject(ProjectManager& manager);
