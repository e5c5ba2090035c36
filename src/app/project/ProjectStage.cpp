#include "app/project/ProjectStage.h"

#include "app/project/ProjectManager.h"
#include "core/object/UpwardClasses.h"
#include "stage/ViewportSection.h"

void BindStageToProject(ProjectManager& pm)
{
    if (!UpwardCast<ViewportActor>::fn) return;
    pm.hooks.resolveStageObjects = [] { ResolveStageObjectsAfterLoad(); };
}

void UnbindStageFromProject(ProjectManager& pm) { pm.hooks.resolveStageObjects = nullptr; }
