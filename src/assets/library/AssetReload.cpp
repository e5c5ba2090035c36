#include "assets/library/AssetReload.h"

#include "assets/AssetHooks.h"
#include "assets/VAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/UndoRecordSender.h"
#include "core/util/FileNameMarkers.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileWatcher.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
// Edits are recorded for undo unless a record is being applied or the project manager has
// suppressed recording (reset, load).
bool Recording() { return GetUndoController() && UndoSuppressDepth() == 0; }

template <class T>
void EraseFrom(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Erases item from a collection property: a recorded erase while recording, else plain.
template <class T>
bool EraseMember(VXObjectCollectionProperty<T>& list, const T* item, bool recorded)
{
    auto& items = list.Items();
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) return false;
    size_t index = static_cast<size_t>(it - items.begin());
    if (recorded) list.Erase(index);
    else items.erase(it);
    return true;
}

// The folder that repository objects live in on this machine: the remote repository when the
// project uses one, else the project's "Assets" folder; empty without either.
fs::path RepositoryFolder()
{
    if (AssetProjectSetting("AssetsRemoteRepository"))
    {
        const auto& setting = GetAssetHooks().projectSettingString;
        const std::string repository = setting ? setting("RemoteRepositoryPath") : std::string();
        return repository.empty() ? fs::path() : Utf8ToPath(repository);
    }
    if (CurrentProjectPath().empty()) return {};
    return CurrentProjectPath().parent_path() / "Assets";
}

// A path strictly below folder once links and dot components are resolved.
bool IsStrictlyInside(const fs::path& path, const fs::path& folder)
{
    if (path.empty() || folder.empty()) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    std::vector<fs::path> pc, fc;
    for (const fs::path& c : p)
        if (!c.empty()) pc.push_back(c);
    for (const fs::path& c : f)
        if (!c.empty()) fc.push_back(c);
    if (pc.size() <= fc.size()) return false;
    return std::equal(fc.begin(), fc.end(), pc.begin());
}
}

// ---- queue ----------------------------------------------------------------------------------

void AssetReloadQueue::Push(VAsset* asset)
{
    if (!asset || !mMembers.insert(asset).second) return;
    mOrder.push_back(asset);
}

VAsset* AssetReloadQueue::PopFront()
{
    if (mOrder.empty()) return nullptr;
    VAsset* asset = mOrder.front();
    mOrder.pop_front();
    mMembers.erase(asset);
    return asset;
}

void AssetReloadQueue::Erase(const VAsset* asset)
{
    if (!mMembers.erase(asset)) return;
    mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), asset), mOrder.end());
}

void AssetReloadQueue::Clear()
{
    mOrder.clear();
    mMembers.clear();
}

void QueueAssetReload(VAsset* asset, int mode) { QueueAssetReload(GetAssetManager(), asset, mode); }

void QueueAssetReload(AssetManager* manager, VAsset* asset, int mode)
{
    if (!manager || !asset || manager->assetReloadQueue.Contains(asset)) return;
    if (mode == AssetState_MetadataQueued)
    {
        LogMessage("Assets", LogLevel_Info, "Loading metadata for \"%s\"", asset->Name.Text());
        asset->RefreshFileInfo();
    }
    // While the mark is set, nodes and 3D-model objects let go of the asset's content.
    asset->reloading = true;
    if (auto& purge = GetAssetContentHooks().purgeReloadingContent) purge(*asset);
    asset->reloading = false;
    asset->loadMode = mode;
    asset->state = mode;
    manager->assetReloadQueue.Push(asset);
}

// ---- removal --------------------------------------------------------------------------------

void AssetManager::RemoveCollectionsAndAssets(std::vector<VXAssetCollection*> collections, std::vector<VAsset*> assets)
{
    // One undo step unless the caller has one open.
    const bool open = Recording() && !InTransaction();
    if (open) GetUndoController()->BeginTransaction("");
    while (!collections.empty())
    {
        RemoveCollection(collections.front());
        collections.erase(collections.begin());
    }
    while (!assets.empty())
    {
        RemoveAsset(assets.front());
        assets.erase(assets.begin());
    }
    if (open) GetUndoController()->EndTransaction(true);
}

void AssetManager::RemoveSelectedAssets()
{
    // Repository objects mirror files on disk: they stay (and stay selected).
    std::vector<VXAssetCollection*> collections = selectedCollections;
    std::vector<VAsset*> assets = selectedAssets;
    collections.erase(std::remove_if(collections.begin(), collections.end(),
                                     [](VXAssetCollection* c) { return !c || !c->RepositoryPath.empty(); }),
                      collections.end());
    assets.erase(std::remove_if(assets.begin(), assets.end(), [](VAsset* a) { return !a || a->Repo; }), assets.end());
    RemoveCollectionsAndAssets(std::move(collections), std::move(assets));
}

bool AssetManager::RemoveCollection(VXAssetCollection* collection)
{
    if (!collection || !IsObjectListed(collection)) return false;
    const bool recording = Recording();
    AssetContentHooks& content = GetAssetContentHooks();
    if (content.registerNumberedCollection) content.registerNumberedCollection(*collection, false);
    EraseFrom(selectedCollections, collection);
    const bool repository = !collection->RepositoryPath.empty();
    if (repository)
        if (FileWatcher* watcher = GetFileWatcher()) watcher->RefreshPath(collection->RepositoryPath, true);

    if (VXAssetCollection* parent = collection->Parent.Value())
    {
        EraseMember(parent->Collections, collection, recording);
        parent->UpdateLabel();
    }
    if (!collection->Children.Empty())
    {
        for (VAsset* asset : std::vector<VAsset*>(collection->Children.Items()))
        {
            if (!asset) continue;
            if (recording) asset->Parent.Set(nullptr);
            else asset->Parent.SetSilently(nullptr);
        }
        if (recording) collection->Children.Clear();
        else collection->Children.Items().clear();
    }
    if (!collection->Collections.Empty())
    {
        for (VXAssetCollection* child : std::vector<VXAssetCollection*>(collection->Collections.Items()))
        {
            if (!child) continue;
            if (recording) child->Parent.Set(nullptr);
            else child->Parent.SetSilently(nullptr);
        }
        if (recording) collection->Collections.Clear();
        else collection->Collections.Items().clear();
    }
    if (AssetLists* root = GetAssetLists())
    {
        // The folder leaves the list that holds it: a repository folder read from a file without
        // its path is listed among the repository's folders all the same, and left there once
        // gone, the next save or draw of that list met a freed folder.
        // Without recording the caller keeps the lists; a plain erase only keeps them free of
        // an object that is about to go.
        if (!EraseMember(root->RepositoryAssetCollections, collection, recording))
            EraseMember(root->DispersedAssetCollections, collection, recording);
    }
    if (recording && InTransaction()) GetUndoController()->RecordObjectRemoved(*collection);
    RemoveObject(collection);
    return true;
}

void AssetManager::ForgetAsset(const VAsset* asset)
{
    if (!asset) return;
    assetReloadQueue.Erase(asset);
    std::erase(selectedAssets, asset);
    std::erase(assetsToRecheck, asset);
}

bool AssetManager::RemoveAsset(VAsset* asset)
{
    if (!asset) return false;
    AssetLists* root = GetAssetLists();
    if (!root) return false;
    auto& project = root->DispersedAssets.Items();
    auto& repository = root->RepositoryAssets.Items();
    const bool inProject = std::find(project.begin(), project.end(), asset) != project.end();
    const bool inRepository = !inProject && std::find(repository.begin(), repository.end(), asset) != repository.end();
    if (!inProject && !inRepository) return false;
    NotifyObjectRemoved(RemovalPayload(asset));
    if (inRepository)
        if (FileWatcher* watcher = GetFileWatcher()) watcher->RefreshPath(asset->GetPath(), false);

    EraseFrom(selectedAssets, asset);
    assetReloadQueue.Erase(asset);
    asset->DetachFromParent();
    const bool recording = Recording();
    EraseMember(inProject ? root->DispersedAssets : root->RepositoryAssets, asset, recording);
    if (recording && InTransaction()) GetUndoController()->RecordObjectRemoved(*asset);
    RemoveObject(asset);
    if (auto& refresh = GetAssetContentHooks().refreshTimelineContent) refresh(2);
    return true;
}

// ---- the cluster's record of a vanished repository file ------------------------------------

bool IsPrimaryOfThisMachine(const MachineEntry* sender)
{
    const MachineEntry* local = GetLocalMachine();
    if (!sender || !local || sender == local || sender->NodeRole() != MachineRole_Primary) return false;
    return GroupText(*sender) == GroupText(*local);
}

bool ApplyRepositoryFileEvent(const rapidjson::Value& data, const MachineEntry* sender)
{
    int type = 0;
    unsigned id = 0;
    if (!data.IsObject() || !ReadJsonInt("VXType", data, type) || !ReadJsonUint("VXId", data, id)) return false;
    // The record deletes files on this machine: only this machine's Primary may ask for it.
    if (!IsPrimaryOfThisMachine(sender))
    {
        LogMessage("Assets", LogLevel_Warning, "Refused repository file event for object %u: not from this machine's Primary",
                   id);
        return false;
    }
    const fs::path repositoryFolder = RepositoryFolder();
    VXObject* object = FindObjectById(id);
    if (type == VXType_Asset)
    {
        VAsset* asset = ObjectCaster<VAsset>::Cast(object);
        if (!asset) return false;
        if (!asset->Repo)
        {
            LogMessage("Assets", LogLevel_Warning, "Refused repository file event for \"%s\": not a repository asset",
                       asset->Name.Text());
            return false;
        }
        // The record names the file that went on the Primary; only a record without the name
        // (an older sender's) means the asset's current file.
        fs::path file = asset->GetPath();
        std::string vanished;
        if (ReadJsonString("VanishedFile", data, vanished))
        {
            if (repositoryFolder.empty() || vanished.empty()) return false;
            file = repositoryFolder / Utf8ToPath(vanished);
        }
        if (!PathExists(file)) return true;
        if (!IsStrictlyInside(file, repositoryFolder))
        {
            LogMessage("Assets", LogLevel_Warning, "Refused repository file event for \"%s\": \"%s\" is outside the repository",
                       asset->Name.Text(), PathToUtf8(file).c_str());
            return false;
        }
        DeleteFileLogged(file);
        QueueAssetReload(asset, AssetState_MetadataQueued);
        return true;
    }
    if (type == VXType_AssetCollection)
    {
        VXAssetCollection* collection = object && object->VXType == VXType_AssetCollection
                                            ? static_cast<VXAssetCollection*>(object)
                                            : nullptr;
        if (!collection) return false;
        if (collection->RepositoryPath.empty())
        {
            LogMessage("Assets", LogLevel_Warning, "Refused repository file event for \"%s\": not a repository collection",
                       collection->Name.Text());
            return false;
        }
        // A repository collection keeps its path relative to the repository folder (its name
        // is that path, so the nested-name walk of project collections does not apply).
        if (repositoryFolder.empty()) return false;
        const fs::path folder = repositoryFolder / collection->RepositoryPath;
        if (!IsStrictlyInside(folder, repositoryFolder))
        {
            LogMessage("Assets", LogLevel_Warning, "Refused repository file event for \"%s\": \"%s\" is outside the repository",
                       collection->Name.Text(), PathToUtf8(folder).c_str());
            return false;
        }
        if (PathExists(folder)) DeleteFileLogged(folder);
        collection->Missing = true;
        return true;
    }
    return false;
}

// ---- miscellaneous files --------------------------------------------------------------------

bool GetOthersFolder(fs::path& path)
{
    fs::path folder = CurrentProjectPath().parent_path();
    path = folder / "assets" / "others";
    return PathExists(path);
}
