#include "assets/library/AssetSelection.h"

#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/AssetFileLocation.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "ui/KeyboardState.h"

#include <algorithm>
#include <unordered_set>

namespace
{
template <class T>
void AssetSelectionAddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The project's assets, then the repository's.
std::vector<VAsset*> AllAssets()
{
    std::vector<VAsset*> all;
    if (AssetLists* root = GetAssetLists())
    {
        all = root->DispersedAssets.Items();
        all.insert(all.end(), root->RepositoryAssets.begin(), root->RepositoryAssets.end());
    }
    return all;
}

// The assets that some variable or asset input of the project holds, and those that 3D-model
// stage objects show; each test only when the content it asks has bound its hooks.
struct AssetUses
{
    bool variablesKnown = false;  // timelines and global variables both answer
    bool modelObjectsKnown = false;
    bool unrealKnown = false;
    std::unordered_set<const VAsset*> byVariablesOrInputs;
    std::unordered_set<const VAsset*> byModelObjects;
    const VAsset* unrealProject = nullptr;
};

void CollectVariableUses(const std::vector<AssetVariableGroupUse>& groups, std::unordered_set<const VAsset*>& out)
{
    for (const AssetVariableGroupUse& group : groups)
        for (const AssetVariableUse& variable : group)
            if (variable.type == kAssetVariableType && variable.asset) out.insert(variable.asset);
}

AssetUses CollectAssetUses()
{
    AssetUses uses;
    AssetContentHooks& content = GetAssetContentHooks();
    // A variable kind is only tested once both holders of asset variables answer: an asset
    // used by a timeline alone must not look unused while only the global list is known.
    uses.variablesKnown = content.globalVariables && content.timelines;
    if (uses.variablesKnown)
    {
        CollectVariableUses(content.globalVariables(), uses.byVariablesOrInputs);
        for (const TimelineAssetUse& timeline : content.timelines())
            for (const LayerAssetUse& layer : timeline.layers)
            {
                CollectVariableUses(layer.variableGroups, uses.byVariablesOrInputs);
                for (VAsset* asset : layer.assetInputs)
                    if (asset) uses.byVariablesOrInputs.insert(asset);
            }
        // A projector's own node program holds variables and nodes like a layer's; "Show
        // usage" lists its variables, so they must keep their assets out of "Select unused".
        // The output maps' content areas run node programs of their own too.
        for (const auto* programs : {&content.projectors, &content.contentAreaPrograms})
            if (*programs)
                for (const StageObjectAssetUse& program : (*programs)())
                {
                    CollectVariableUses(program.variableGroups, uses.byVariablesOrInputs);
                    for (VAsset* asset : program.assetInputs)
                        if (asset) uses.byVariablesOrInputs.insert(asset);
                }
    }
    uses.modelObjectsKnown = static_cast<bool>(content.modelObjectAssets);
    if (uses.modelObjectsKnown)
        for (VAsset* asset : content.modelObjectAssets())
            if (asset) uses.byModelObjects.insert(asset);
    uses.unrealKnown = static_cast<bool>(content.unrealProjectAsset);
    if (uses.unrealKnown) uses.unrealProject = content.unrealProjectAsset();
    return uses;
}

// Kinds that no test covers, or whose test is not bound yet, count as used: a used asset must
// never be offered for deletion.
bool IsUsed(const VAsset& asset, const AssetUses& uses)
{
    switch (asset.Type)
    {
    case AssetKind_Video:
    case AssetKind_Audio:
    case AssetKind_Script:
    case AssetKind_Notch:
    case AssetKind_Tox: return !uses.variablesKnown || uses.byVariablesOrInputs.count(&asset) != 0;
    case AssetKind_Batch:
    case AssetKind_PointCloud: return !uses.modelObjectsKnown || uses.byModelObjects.count(&asset) != 0;
    case AssetKind_Unreal: return !uses.unrealKnown || uses.unrealProject == &asset;
    default: return true;
    }
}

// The machine's choice of file for a version: the source (smallest scale), except for a video
// asset on an Editor or on a machine outside the asset's work-on list, which plays the proxy.
bool VersionFileFound(VAsset& asset, VXAssetVersion& version)
{
    bool bestQuality = true;
    if (asset.Type == AssetKind_Video)
    {
        // "WorkOn" holds machine names, the automatic list data addresses.
        MachineEntry* local = GetLocalMachine();
        const bool runsHere = local ? MatchesNamedWorkOn(*local, asset.autoWorkOn, asset.WorkOn.Items(), asset.AutoWorkMode.Value(), 0)
                                    : MatchesWorkOn(std::string(), asset.autoWorkOn, asset.WorkOn.Items(), asset.AutoWorkMode.Value(), 0);
        if (IsLocalRole(MachineRole_Editor) || !runsHere) bestQuality = false;
    }
    std::filesystem::path path;
    int scale = 1;
    asset.ChooseVersionFile(version, bestQuality, path, scale);
    return ResolveAssetPath(&asset, path) != 0;
}
}

void AssetManager::MoveAssetCursor() { assetCursor.StampRow(IsShiftDown); }

void AssetManager::ClearSelection()
{
    selectedAssets.clear();
    selectedCollections.clear();
}

void ClearAllSelections()
{
    // The other editors' sets are cleared through their registered clearers, in bit order;
    // the asset selection is the assets controller's own.
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements);
    if (AssetManager* manager = GetAssetManager()) manager->ClearSelection();
    ClearSelections(SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}

void SelectUnusedAssets()
{
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    std::vector<VAsset*> all = AllAssets();
    ClearAllSelections();
    const AssetUses uses = CollectAssetUses();
    for (VAsset* asset : all)
    {
        if (!asset || IsUsed(*asset, uses)) continue;
        AssetSelectionAddOnce(manager->selectedAssets, asset);
        manager->MoveAssetCursor();
    }
}

void SelectMissingAssets()
{
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    std::vector<VAsset*> all = AllAssets();
    ClearAllSelections();
    for (VAsset* asset : all)
    {
        if (!asset || asset->fileFound != 0) continue;
        AssetSelectionAddOnce(manager->selectedAssets, asset);
        manager->MoveAssetCursor();
    }
}

void AssetManager::SelectCollection(VXAssetCollection* collection, const bool* withContents, const bool* moveCursor)
{
    if (!collection) return;
    const bool contents = withContents && *withContents;
    const bool move = moveCursor && *moveCursor;
    if (!contents)
    {
        AssetSelectionAddOnce(selectedCollections, collection);
        if (move) MoveAssetCursor();
        return;
    }
    // A collection's sub-collections are taken before its own assets; each collection once,
    // however its lists lead back.
    WalkFolderTree(
        collection, [this](VXAssetCollection& folder) { AssetSelectionAddOnce(selectedCollections, &folder); },
        [this, move](VXAssetCollection& folder) {
            for (VAsset* asset : folder.Children)
            {
                AssetSelectionAddOnce(selectedAssets, asset);
                if (move) MoveAssetCursor();
            }
            if (move) MoveAssetCursor();
        });
}

void MarkCollectionChainVisible(VXAssetCollection* collection)
{
    // A cycle in broken data must not hang the search.
    for (int depth = 0; collection && depth < 4096; ++depth)
    {
        collection->searchMatch = true;
        collection = collection->Parent.Value();
    }
}

void ApplyAssetSearchFilter(const bool* resetCursor)
{
    AssetManager* manager = GetAssetManager();
    AssetLists* root = GetAssetLists();
    if (!manager || !root) return;
    const std::string& text = manager->assetSearchText;
    const bool empty = text.empty();
    std::vector<VXAssetCollection*> collections = root->RepositoryAssetCollections.Items();
    collections.insert(collections.end(), root->DispersedAssetCollections.begin(), root->DispersedAssetCollections.end());
    std::vector<VAsset*> assets = AllAssets();
    for (VXAssetCollection* c : collections)
        if (c) c->searchMatch = empty;
    for (VAsset* a : assets)
        if (a) a->searchMatch = empty;
    if (empty) return;

    const std::vector<std::string> words = SplitByString(LowerCaseUtf8(text), " ");
    for (VXAssetCollection* c : collections)
        if (c && CountMatchingWords(words, LowerCaseUtf8(c->Name.Text())) == words.size()) MarkCollectionChainVisible(c);
    for (VAsset* a : assets)
    {
        if (!a || CountMatchingWords(words, LowerCaseUtf8(a->Name.Text())) != words.size()) continue;
        a->searchMatch = true;
        MarkCollectionChainVisible(a->Parent.Value());
    }
    if (resetCursor && *resetCursor)
    {
        manager->assetCursor.anchorRow = 0;
        manager->assetCursor.rangeEndRow = 0;
        manager->assetCursor.rangeActive = true;
        manager->assetCursor.changed = true;
    }
}

VersionFiles DropMissingVersions(AssetManager& manager, VAsset& asset, bool recording)
{
    VXAssetVersion* current = asset.CurrentVersion();
    const std::string label = current ? current->Version.Value() : std::string();
    // A list rebuilt from a peer's record may name a version twice: each is looked up, taken out
    // and deleted once.
    std::vector<VXAssetVersion*> missing;
    bool anyFound = false;
    for (VXAssetVersion* version : asset.Versions)
    {
        if (!version || std::find(missing.begin(), missing.end(), version) != missing.end()) continue;
        if (VersionFileFound(asset, *version)) anyFound = true;
        else missing.push_back(version);
    }
    if (missing.empty()) return VersionFiles_AllPresent;
    if (!anyFound) return VersionFiles_AllMissing;
    // A version that is still on disk keeps the asset: only the missing ones go.
    asset.Versions.BeginChange();
    auto& items = asset.Versions.Items();
    for (VXAssetVersion* version : missing) items.erase(std::remove(items.begin(), items.end(), version), items.end());
    asset.Versions.EndChange();
    for (VXAssetVersion* version : missing)
    {
        if (recording) GetUndoController()->RecordObjectRemoved(*version);
        RemoveObject(version);
    }
    // The chosen version stays chosen when it is still there; two versions can carry one label,
    // so the label only decides (first of it) once the chosen one is gone.
    int index = -1;
    for (size_t i = 0; i < items.size() && index < 0; ++i)
        if (current && items[i] == current) index = static_cast<int>(i);
    for (size_t i = 0; i < items.size() && index < 0; ++i)
        if (items[i] && items[i]->Version.Value() == label) index = static_cast<int>(i);
    if (index < 0) index = 0;
    asset.VIndex.Set(index);
    QueueAssetReload(&manager, &asset, AssetState_MetadataQueued);
    return VersionFiles_SomeDropped;
}

void AssetManager::RemoveMissingAssets(std::vector<VXAssetCollection*> collections, std::vector<VAsset*> assets)
{
    ClearAllSelections();
    AssetLists* root = GetAssetLists();
    if (!root) return;
    const bool whole = collections.empty() && assets.empty();
    if (whole)
    {
        assets = root->RepositoryAssets.Items();
        collections = root->RepositoryAssetCollections.Items();
    }
    const bool recording = GetUndoController() && UndoSuppressDepth() == 0 && InTransaction();

    std::vector<VAsset*> removeAssets;
    std::vector<VXAssetCollection*> removeCollections;
    for (VAsset* asset : assets)
    {
        if (!asset || !IsObjectListed(asset)) continue;
        if (DropMissingVersions(*this, *asset, recording) == VersionFiles_AllMissing) AssetSelectionAddOnce(removeAssets, asset);
    }
    for (VXAssetCollection* collection : collections)
        if (collection && IsObjectListed(collection) && collection->Missing) AssetSelectionAddOnce(removeCollections, collection);
    if (whole)
    {
        for (VXAssetCollection* collection : root->DispersedAssetCollections)
            if (collection && collection->Missing) AssetSelectionAddOnce(removeCollections, collection);
        // A project asset whose file is not found goes only when none of its versions is on
        // disk; one that still has a version keeps it and loses only the missing ones.
        for (VAsset* asset : std::vector<VAsset*>(root->DispersedAssets.Items()))
        {
            if (!asset || asset->fileFound != 0) continue;
            if (asset->Versions.Empty() || DropMissingVersions(*this, *asset, recording) == VersionFiles_AllMissing)
                AssetSelectionAddOnce(removeAssets, asset);
        }
    }
    RemoveCollectionsAndAssets(removeCollections, removeAssets);
    for (VXAssetCollection* collection : root->RepositoryAssetCollections)
        if (collection) collection->UpdateLabel();
    for (VXAssetCollection* collection : root->DispersedAssetCollections)
        if (collection) collection->UpdateLabel();
}
