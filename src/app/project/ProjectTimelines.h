// What the project manager and the assets ask of the timeline manager, answered by it once it
// exists: the blank project's default group, the older video buffer settings, the end of a
// load, the asset upkeep's view of the timelines and its refresh requests.
#pragma once

class ProjectManager;

// Binds the hooks when a timeline manager exists (its subsystem is built); the project
// manager's start-up does this.
void BindTimelinesToProject(ProjectManager& manager);
// Unbinds them again when they are still bound to this manager (the project manager goes).
void UnbindTimelinesFromProject(ProjectManager& manager);
