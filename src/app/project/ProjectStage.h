// What the project manager asks of the stage: the end-of-load step that lets every stage object
// resolve the references it read.
#pragma once

class ProjectManager;

// Binds the hooks when the stage's classes are registered (its subsystem is built); the project
// manager's start-up does this.
void BindStageToProject(ProjectManager& manager);
void UnbindStageFromProject(ProjectManager& manager);
