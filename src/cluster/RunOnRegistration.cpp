/*
 * Draws and edits an asset's machine list, converts the project's older machine lists, and hooks
 * both into the assets panel and the project manager. Assets store machine names while the drawing
 * code works with addresses, so names are translated on the way in and ticked addresses back on
 * the way out. Registration fills shared hook objects with these functions, and unregistration
 * empties the same hooks.
 */
#include "cluster/RunOnRegistration.h"

#include "app/project/ProjectManager.h"
#include "assets/VAsset.h"
#include "core/util/ClusterLink.h"
#include "core/wiring/Registrar.h"
#include "devices/VDeviceNode.h"
#include "graph/layers/RunOnAssignment.h"
#include "graph/layers/VLayer.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Canvas.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/panels/AssetsWindow.h"

#include <string>
#include <vector>

void DrawAssetRunOnCell(VAsset& asset)
{
    // The asset names its machines; the summary reads data addresses, as the automatic list has.
    DrawRunOnMachineList(RunOnAddressesOfNames(asset.WorkOn.Items()), asset.autoWorkOn, asset.AutoWorkMode.current,
                         asset.outlinerExpanded ? kRunOnEveryMachineOwnLine : 0);
}

// Returns true when the user changed the mode or the list in this call; without an enabled cluster
// link nothing is drawn.
bool DrawAssetRunOnSection(VAsset& asset)
{
    if (!GetClusterLink().IsEnabled()) return false;
    const std::vector<std::string> chosen = RunOnAddressesOfNames(asset.WorkOn.Items());
    // Copied before drawing, because the selector is handed the mode itself and may change it;
    // comparing both values later tells a list click from a mode switch.
    const int32_t modeBefore = asset.AutoWorkMode.current;
    std::vector<std::string> edited;
    const bool changed = DrawRunOnSelectorList(chosen, asset.autoWorkOn, asset.AutoWorkMode, LocalClusterKey(), 0, edited);
    // A click in the Manual list (not a change of the mode): nothing left ticked is "Everywhere",
    // as the list shows it, so names of absent machines go then too; otherwise they stay.
    if (changed && modeBefore == AutoWorkMode_Manual && asset.AutoWorkMode.current == AutoWorkMode_Manual)
    {
        const std::vector<std::string> names =
            edited.empty() ? std::vector<std::string>() : RunOnNamesOfAddresses(edited, asset.WorkOn.Items());
        // Names that come out the same leave the property alone, so no change is opened for an
        // edit without effect.
        if (names != asset.WorkOn.Items())
        {
            asset.WorkOn.BeginChange();
            asset.WorkOn.current = names;
            asset.WorkOn.EndChange();
        }
    }
    // Runs after the list is stored, so the update sees the new names, and also for a mode switch
    // that left the list untouched.
    if (changed) asset.UpdateWorkOnState();
    return changed;
}

void ConvertLegacyMachineLists()
{
    if (SceneRoot* root = GetSceneRoot())
    {
        for (ViewportActor* actor : root->ActorCollection.Items())
            if (actor) ConvertLegacyRunOnEntries(actor->WorkOn);
        for (VCanvas* canvas : root->CanvasCollection.Items())
            if (canvas) ConvertLegacyRunOnEntries(canvas->WorkOn);
        for (VDeviceNode* device : root->DeviceNodeCollection.Items())
            if (device) ConvertLegacyRunOnEntries(device->WorkOn.items);
    }
    // Independent of the scene block above: layers are converted even when there is no scene root.
    if (TimelineManager* timelines = GetTimelineManager())
        for (VXTimelineGroup* group : timelines->Groups.Items())
            if (group)
                for (VXTimeline* timeline : group->Timelines.Items())
                    if (timeline)
                        for (VLayer* layer : timeline->Layers.Items())
                            if (layer) ConvertLegacyRunOnEntries(layer->WorkOn);
}

void RegisterRunOn(Registrar& r)
{
    r.Controller(ControllerRow::VornetController, [] {
        AssetsClusterHooks& assets = GetAssetsClusterHooks();
        assets.drawRunOnList = [](VAsset& asset) { DrawAssetRunOnCell(asset); };
        // The section's changed result is dropped here, so code that needs it must call the
        // function directly.
        assets.drawRunOnSection = [](VAsset& asset) { DrawAssetRunOnSection(asset); };
    });
    r.Controller(ControllerRow::ProjectManager, [] {
        // Without a project manager at the time this runs, the conversion hook stays unset, and
        // nothing here tries again.
        if (ProjectManager* pm = GetProjectManager()) pm->hooks.convertLegacyMachineLists = ConvertLegacyMachineLists;
    });
}

void UnregisterRunOn()
{
    AssetsClusterHooks& assets = GetAssetsClusterHooks();
    assets.drawRunOnList = nullptr;
    assets.drawRunOnSection = nullptr;
    if (ProjectManager* pm = GetProjectManager()) pm->hooks.convertLegacyMachineLists = nullptr;
}
