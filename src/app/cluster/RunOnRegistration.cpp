#include "app/cluster/RunOnRegistration.h"

#include "app/project/ProjectManager.h"
#include "assets/VAsset.h"
#include "cluster/ProjectRunOnLists.h"
#include "core/util/ClusterLink.h"
#include "core/wiring/Registrar.h"
#include "layers/RunOnAssignment.h"
#include "panels/AssetsWindow.h"

#include <string>
#include <vector>

void DrawAssetRunOnCell(VAsset& asset)
{
    // The asset names its machines; the summary reads data addresses, as the automatic list has.
    DrawRunOnMachineList(RunOnAddressesOfNames(asset.WorkOn.Items()), asset.autoWorkOn, asset.AutoWorkMode.current,
                         asset.outlinerExpanded ? kRunOnEveryMachineOwnLine : 0);
}

bool DrawAssetRunOnSection(VAsset& asset)
{
    if (!GetClusterLink().IsEnabled()) return false;
    const std::vector<std::string> chosen = RunOnAddressesOfNames(asset.WorkOn.Items());
    const int32_t modeBefore = asset.AutoWorkMode.current;
    std::vector<std::string> edited;
    const bool changed = DrawRunOnSelectorList(chosen, asset.autoWorkOn, asset.AutoWorkMode, LocalClusterKey(), 0, edited);
    // A click in the Manual list (not a change of the mode): nothing left ticked is "Everywhere",
    // as the list shows it, so names of absent machines go then too; otherwise they stay.
    if (changed && modeBefore == AutoWorkMode_Manual && asset.AutoWorkMode.current == AutoWorkMode_Manual)
    {
        const std::vector<std::string> names =
            edited.empty() ? std::vector<std::string>() : RunOnNamesOfAddresses(edited, asset.WorkOn.Items());
        if (names != asset.WorkOn.Items())
        {
            asset.WorkOn.BeginChange();
            asset.WorkOn.current = names;
            asset.WorkOn.EndChange();
        }
    }
    if (changed) asset.UpdateWorkOnState();
    return changed;
}

void ConvertLegacyMachineLists()
{
    ForEachProjectRunOnList([](VXSimpleCollectionProperty<std::string>& list) { ConvertLegacyRunOnEntries(list); },
                            [](std::vector<std::string>& list) { ConvertLegacyRunOnEntries(list); });
    // Once the project's machines are all known: a layer's list keeps only machines the project
    // has (devices and stage objects keep theirs, so a source of an absent machine is not lost).
    ForEachLayerRunOnList([](VXSimpleCollectionProperty<std::string>& list) { DropRunOnEntriesOfUnknownMachines(list); });
}

void RegisterRunOn(Registrar& r)
{
    r.Controller(ControllerRow::VornetController, [] {
        AssetsClusterHooks& assets = GetAssetsClusterHooks();
        assets.drawRunOnList = [](VAsset& asset) { DrawAssetRunOnCell(asset); };
        assets.drawRunOnSection = [](VAsset& asset) { DrawAssetRunOnSection(asset); };
    });
    r.Controller(ControllerRow::ProjectManager, [] {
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
