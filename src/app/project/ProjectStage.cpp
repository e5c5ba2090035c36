#include "app/project/ProjectStage.h"

#include "app/project/ProjectManager.h"
#include "core/object/UpwardClasses.h"
#include "outputs/VideoOutputController.h"
#include "stage/ViewportSection.h"

void BindStageToProject(ProjectManager& pm)
{
    // The output maps' notifications (a Secondary's keyboard lock) reach the manager's box.
    GetVideoOutputControllerHooks().notify = [&pm](int level, const std::string& text) {
        pm.AddNotification(level, "%s", text.c_str());
    };
    if (!UpwardCast<ViewportActor>::fn) return;
    pm.hooks.resolveStageObjects = [] { ResolveStageObjectsAfterLoad(); };
}

void UnbindStageFromProject(ProjectManager& pm)
{
    pm.hooks.resolveStageObjects = nullptr;
    GetVideoOutputControllerHooks().notify = nullptr;
}
