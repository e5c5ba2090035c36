#include "app/project/ProjectStage.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/UpwardClasses.h"
#include "stage/outputs/VideoOutputController.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/workspace/WorkspaceManager.h"
#include "stage/ProjectionStudy.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportSection.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProp.h"

void BindStageToProject(ProjectManager& pm)
{
    // The output maps' notifications (a Secondary's keyboard lock) reach the manager's box.
    GetVideoOutputControllerHooks().notify = [&pm](int level, const std::string& text) {
        pm.AddNotification(level, "%s", text.c_str());
    };
    // The EDID work follows the project's "EDIDs" folder.
    pm.hooks.notifyEdidFolder = [](const std::filesystem::path& folder) {
        if (VideoOutputController* c = GetVideoOutputController()) c->NotifyEdidHelper(folder.string());
    };
    // An edit in an output window marks the project modified and its Ctrl+S saves the project
    // as the main window's does (the window has judged the machine's role); the outputs draw
    // at the project's preview downsampling.
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.markProjectModified = [&pm] { pm.MarkModified(); };
        outputs->Environment.saveProject = [&pm] {
            if (!pm.IsLoading()) pm.SaveProject(true);
        };
        outputs->Environment.previewDownsampling = [] {
            const ProjectSettings* settings = GetProjectSettings();
            return settings ? settings->previewDownsampling.Value() : 0;
        };
    }
    if (!UpwardCast<ViewportActor>::fn) return;
    pm.hooks.markedForRemoval = [](VXObject* object) {
        const ViewportActor* actor = UpwardCast<ViewportActor>::fn(object);
        return actor && actor->RemovalMarked;
    };
    pm.hooks.resolveStageObjects = [] { ResolveStageObjectsAfterLoad(); };
    pm.hooks.refreshProjectionStudy = [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->RefreshAfterLoad();
    };
    pm.hooks.modelLoadsOutstanding = [] { return ModelLoadsOutstanding(); };
    pm.hooks.addPersonProp = [](float x, float y, float z) { CreatePersonProp(glm::vec3(x, y, z)); };
    if (!GetStageViewport()) return;
    // A start project or template opens on the default view.
    pm.hooks.resetViewportView = [] {
        if (StageViewport* viewport = GetStageViewport()) viewport->ResetView();
    };
    // The camera pose is kept with the project's settings.
    if (ProjectSettings* settings = GetProjectSettings())
    {
        settings->hooks.getCamera = [](std::array<float, 3>& eye, std::array<float, 4>& rotation) {
            if (StageViewport* viewport = GetStageViewport()) viewport->GetStoredPose(eye, rotation);
        };
        settings->hooks.setCamera = [](const std::array<float, 3>* eye, const std::array<float, 4>* rotation) {
            if (StageViewport* viewport = GetStageViewport()) viewport->SetStoredPose(eye, rotation);
        };
        // Older files' keys: the play-on-open switch of the first timeline of the first group
        // that has timelines, and the output maps' master volume.
        settings->hooks.setPlayOnOpen = [](bool on) {
            TimelineManager* manager = GetTimelineManager();
            if (!manager) return;
            for (VXTimelineGroup* group : manager->Groups.Items())
                if (group && !group->Timelines.Items().empty() && group->Timelines.Items().front())
                {
                    group->Timelines.Items().front()->PlayOnOpen.SetSilently(on);
                    return;
                }
        };
        settings->hooks.acceptMasterVolume = [](float volume) {
            if (VideoOutputController* outputs = GetVideoOutputController())
            {
                outputs->MasterVolume.SetSilently(volume);
                outputs->MasterVolume.Accept();
            }
        };
        // A project keeps the workspace it was saved with: the number it stores is the one
        // that workspace has in the list of the project's own folder, which the read has
        // already scanned, and the read asks for a switch to it.
        settings->hooks.setRequestedWorkspace = [](int index) {
            WorkspaceManager& workspaces = GetWorkspaceManager();
            workspaces.RequestSwitch(workspaces.ResolveSavedIndex(index));
        };
        settings->hooks.listedWorkspaceIndex = [] { return GetWorkspaceManager().SavedWorkspaceIndex(); };
    }
}

void UnbindStageFromProject(ProjectManager& pm)
{
    pm.hooks.notifyEdidFolder = nullptr;
    pm.hooks.markedForRemoval = nullptr;
    pm.hooks.resolveStageObjects = nullptr;
    pm.hooks.refreshProjectionStudy = nullptr;
    pm.hooks.modelLoadsOutstanding = nullptr;
    pm.hooks.addPersonProp = nullptr;
    pm.hooks.resetViewportView = nullptr;
    if (ProjectSettings* settings = GetProjectSettings())
    {
        settings->hooks.getCamera = nullptr;
        settings->hooks.setCamera = nullptr;
        settings->hooks.setPlayOnOpen = nullptr;
        settings->hooks.acceptMasterVolume = nullptr;
        settings->hooks.listedWorkspaceIndex = nullptr;
        settings->hooks.setRequestedWorkspace = nullptr;
    }
    GetVideoOutputControllerHooks().notify = nullptr;
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->Environment.markProjectModified = nullptr;
        outputs->Environment.saveProject = nullptr;
        outputs->Environment.previewDownsampling = nullptr;
    }
}
