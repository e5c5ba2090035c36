#include "assets/library/AssetRepository.h"

#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetIndex.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/AssetFileNames.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileWatcher.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

// The lookups of one pass, built once from the repository lists and kept up to date as the
// pass creates objects, so that mirroring thousands of files stays linear. Every map keeps
// the first object in list order, as a scan of the list would find it. The list indexes serve
// the lookups of the whole lists (assets by stored path, folders by name and parent); the
// maps serve what those do not answer: assets and sequences within one folder, and any file
// of any version.
struct RepositoryPass
{
    fs::path root;
    AssetListIndex assets;
    // Made for this pass, in which no folder changes its parent in place.
    CollectionListIndex collections{false};
    std::unordered_map<std::string, VAsset*> assetByFile;       // any file of any version
    std::unordered_map<std::string, VAsset*> assetByParentAndBase;
    std::unordered_set<std::string> sequenceByParentAndPattern;
    std::unordered_map<std::string, VXAssetCollection*> collectionByRelative;
    std::vector<VAsset*> newAssets;
    std::vector<VXAssetCollection*> newCollections;

    static std::string Key(const fs::path& path) { return path.lexically_normal().generic_string(); }
    static std::string ParentKey(const VXAssetCollection* parent, const std::string& text)
    {
        return std::to_string(parent ? parent->VXId() : 0u) + '\n' + text;
    }
    fs::path Relative(const fs::path& path) const { return path.lexically_normal().lexically_relative(root); }

    void AddAsset(VAsset* asset)
    {
        if (!asset) return;
        for (VXAssetVersion* version : asset->Versions)
        {
            if (!version) continue;
            if (!version->Path.Value().empty()) assetByFile.emplace(Key(version->Path.Value()), asset);
            for (VXProxyFile* file : version->ProxyList)
                if (file) assetByFile.emplace(Key(file->Path.Value()), asset);
        }
        if (!asset->GetPath().empty()) assetByFile.emplace(Key(asset->GetPath()), asset);
        assetByParentAndBase.emplace(ParentKey(asset->Parent.Value(), asset->baseName), asset);
        if (auto* graphics = dynamic_cast<VXGraphicsAsset*>(asset); graphics && graphics->IsImageSequence())
            sequenceByParentAndPattern.insert(ParentKey(asset->Parent.Value(), graphics->GetSequenceFormat()));
    }
    VAsset* AssetByFile(const fs::path& path) const
    {
        auto it = assetByFile.find(Key(path));
        return it == assetByFile.end() ? nullptr : it->second;
    }
    VXAssetCollection* CollectionByRelative(const fs::path& relative) const
    {
        auto it = collectionByRelative.find(relative.generic_string());
        return it == collectionByRelative.end() ? nullptr : it->second;
    }
};

namespace
{
// The pass in progress (main thread only).
RepositoryPass* gPass = nullptr;

void StartPass(RepositoryPass& pass, const fs::path& root, AssetLists& sceneRoot)
{
    pass.root = root.lexically_normal();
    for (VAsset* asset : sceneRoot.RepositoryAssets) pass.AddAsset(asset);
    for (VXAssetCollection* collection : sceneRoot.RepositoryAssetCollections)
        // Keyed as the watcher names the folder: a stored "Videos/" is the scan's "Videos".
        if (collection) pass.collectionByRelative.emplace(RootRelativeText(collection->RepositoryPath), collection);
    gPass = &pass;
}

bool AssetRepositoryRecording() { return GetUndoController() && UndoSuppressDepth() == 0; }

template <class T>
void AssetRepositoryEraseFrom(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

const char* NameOf(VAsset* a) { return a->Name.Text(); }
const char* NameOf(VXAssetCollection* c) { return c->Name.Text(); }

// Merges items into list in natural name order as one change record (the whole list before and
// after); list is taken as sorted, and equal names keep their order, old ones first.
template <class T>
void MergeSorted(VXObjectCollectionProperty<T>& list, std::vector<T*> items)
{
    if (items.empty()) return;
    auto less = [](T* a, T* b) { return NaturalNameLess(NameOf(a), NameOf(b)); };
    std::stable_sort(items.begin(), items.end(), less);
    list.BeginChange();
    auto& all = list.Items();
    const auto middle = static_cast<std::ptrdiff_t>(all.size());
    all.insert(all.end(), items.begin(), items.end());
    std::inplace_merge(all.begin(), all.begin() + middle, all.end(), less);
    list.EndChange();
}

// The record a peer needs to let go of a vanished repository object (event 13). For an asset
// it also names the file that went, relative to the repository folder: a version's only file
// may go while the asset's current file stays, and the peer must delete that file only.
void WriteVanishedEvent(VXObject& object, const std::string& vanishedFile = std::string())
{
    UndoController* undo = GetUndoController();
    JsonWriter* w = undo ? undo->Writer() : nullptr;
    if (!w) return;
    w->StartObject();
    undo->WriteEventHeader(UndoEvent_AssetRepositoryChange, UndoStage_AssetRepository);
    w->Key("Data");
    w->StartObject();
    WriteObjectIdentity(object, *w);
    object.WriteJson(*w);
    if (!vanishedFile.empty())
    {
        w->Key("VanishedFile");
        w->String(vanishedFile);
    }
    w->EndObject();
    w->EndObject();
    undo->MarkEventsWritten();
}

// The objects the tree pass made join the repository lists, each list in one record.
void FinishTree(RepositoryPass& pass, AssetLists& sceneRoot)
{
    MergeSorted(sceneRoot.RepositoryAssetCollections, pass.newCollections);
    MergeSorted(sceneRoot.RepositoryAssets, pass.newAssets);
    pass.newCollections.clear();
    pass.newAssets.clear();
}

bool IsFileName(const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); }
}

void AssetManager::SyncAssetRepository()
{
    FileWatcher* watcher = GetFileWatcher();
    AssetLists* sceneRoot = GetAssetLists();
    if (!watcher || !sceneRoot) return;
    const fs::path rootPath = watcher->Root();
    std::error_code ec;
    const bool rootExists = !rootPath.empty() && fs::is_directory(rootPath, ec);
    size_t handled = 0;
    std::vector<WatchEntry> changed;

    if (rootExists)
    {
        UndoController* undo = GetUndoController();
        if (undo) undo->BeginTransaction("");

        RepositoryPass pass;
        StartPass(pass, rootPath, *sceneRoot);

        ScanNode tree;
        tree.entry = MakeWatchEntry(rootPath);
        if (watcher->ScanFolder(tree, std::string())) ApplyRepositoryTree(tree, nullptr);

        FinishTree(pass, *sceneRoot);

        for (WatchEntry& entry : watcher->Entries())
            if (entry.state != WatchState_Unchanged) changed.push_back(std::move(entry));

        std::vector<VXAssetCollection*> missingCollections;
        std::vector<VAsset*> missingAssets;
        // Each vanished file that leaves its asset missing, for the peers' records.
        std::vector<std::pair<VAsset*, std::string>> vanishedFiles;
        for (const WatchEntry& entry : changed)
        {
            ++handled;
            const bool folder = entry.isFolder;
            if (entry.state == WatchState_Missing && !folder)
            {
                // The asset that holds the file, the version of the file's label, the file.
                const assetnames::FileNameMarkers markers = assetnames::ParseVersionAndProxy(entry.path);
                VAsset* asset = pass.AssetByFile(entry.path);
                VXAssetVersion* version = nullptr;
                if (asset)
                    for (VXAssetVersion* v : asset->Versions)
                        if (v && v->Version.Value() == markers.version)
                        {
                            version = v;
                            break;
                        }
                VXProxyFile* file = nullptr;
                size_t fileIndex = 0;
                if (version)
                    for (size_t i = 0; i < version->ProxyList.Size(); ++i)
                    {
                        VXProxyFile* f = version->ProxyList.Items()[i];
                        if (f && RepositoryPass::Key(f->Path.Value()) == RepositoryPass::Key(entry.path))
                        {
                            file = f;
                            fileIndex = i;
                            break;
                        }
                    }
                if (file && version->ProxyList.Size() == 1)
                {
                    AddOnce(missingAssets, asset);
                    vanishedFiles.emplace_back(asset, PathToUtf8(pass.Relative(entry.path).generic_string()));
                }
                else if (file)
                {
                    if (AssetRepositoryRecording()) version->ProxyList.Erase(fileIndex);
                    else version->ProxyList.Items().erase(version->ProxyList.Items().begin() + static_cast<std::ptrdiff_t>(fileIndex));
                    if (AssetRepositoryRecording() && undo) undo->RecordObjectRemoved(*file);
                    RemoveObject(file);
                    QueueAssetReload(this, asset, AssetState_MetadataQueued);
                }
                watcher->RefreshPath(entry.path, false);
            }
            else if (entry.state == WatchState_Missing)
            {
                if (VXAssetCollection* collection = pass.CollectionByRelative(pass.Relative(entry.path)))
                    AddOnce(missingCollections, collection);
                else
                    watcher->RefreshPath(entry.path, false);
            }
            else if (entry.state == WatchState_Changed && !folder)
            {
                if (VAsset* asset = pass.assets.FindByPath(sceneRoot->RepositoryAssets, 0, entry.path))
                    QueueAssetReload(this, asset, AssetState_MetadataQueued);
            }
            else if (entry.state == WatchState_Changing && !folder)
            {
                if (VAsset* asset = pass.assets.FindByPath(sceneRoot->RepositoryAssets, 0, entry.path))
                    asset->state = AssetState_Repository;
            }
        }

        // Vanished objects stay, marked missing, until "Remove missing" or their files return.
        AssetContentHooks& content = GetAssetContentHooks();
        for (VXAssetCollection* collection : missingCollections)
        {
            WriteVanishedEvent(*collection);
            if (content.registerNumberedCollection) content.registerNumberedCollection(*collection, false);
            AssetRepositoryEraseFrom(selectedCollections, collection);
            watcher->RefreshPath(collection->RepositoryPath, true);
            collection->Missing = true;
        }
        for (VAsset* asset : missingAssets)
        {
            for (const auto& [owner, file] : vanishedFiles)
                if (owner == asset) WriteVanishedEvent(*asset, file);
            AssetRepositoryEraseFrom(selectedAssets, asset);
            watcher->RefreshPath(asset->GetPath(), false);
            QueueAssetReload(this, asset, AssetState_MetadataQueued);
        }

        gPass = nullptr;
        if (undo) undo->EndTransactionForwardOnly();

        // Machines on this host that share the repository are told to update their assets.
        if (handled > 0 && IsLocalPrimary())
            if (MachineEntry* local = GetLocalMachine(); local && content.markAssetUpdate)
                for (MachineEntry* entry : MachineEntryList())
                    if (entry && entry != local && entry->DataAddr() == local->DataAddr()) content.markAssetUpdate(*entry);
    }
    // Only what this pass has seen is acknowledged: a change reported meanwhile waits for the
    // next pass instead of being lost. Without a root every entry is reset.
    if (rootExists) watcher->Acknowledge(changed);
    else watcher->Acknowledge();
}

void AssetManager::ApplyRepositoryTree(const ScanNode& node, VXAssetCollection* parent)
{
    AssetLists* sceneRoot = GetAssetLists();
    FileWatcher* watcher = GetFileWatcher();
    if (!sceneRoot || !watcher) return;
    if (!gPass)
    {
        // A call outside a sync pass mirrors the tree with lookups of its own.
        RepositoryPass own;
        StartPass(own, watcher->Root(), *sceneRoot);
        ApplyRepositoryTree(node, parent);
        FinishTree(own, *sceneRoot);
        gPass = nullptr;
        return;
    }
    RepositoryPass* pass = gPass;
    UndoController* undo = GetUndoController();
    const bool recording = AssetRepositoryRecording();

    // Children in file-name order, so that a folder is mirrored the same way on every system
    // (and the first frame of a sequence comes first).
    std::vector<const ScanNode*> children;
    for (const auto& child : node.children)
        if (child) children.push_back(child.get());
    std::stable_sort(children.begin(), children.end(),
                     [](const ScanNode* a, const ScanNode* b) { return IsFileName(a->entry.path, b->entry.path); });

    std::vector<VAsset*> newItems;
    std::vector<VXAssetCollection*> newSubCollections;
    for (const ScanNode* child : children)
    {
        const fs::path& path = child->entry.path;
        if (!child->entry.isFolder)
        {
            if (!parent) continue;  // files directly in the root are not mirrored
            const assetnames::FileNameMarkers markers = assetnames::ParseVersionAndProxy(path);
            int kind = AssetKindFromPath(path);
            if (kind == AssetKind_Image) kind = AssetKind_Video;
            // A further frame of a sequence that is already an asset of this folder (made
            // earlier or in this pass) adds nothing and is not watched.
            std::string pattern;
            if (assetnames::MakeImageSequencePattern(path, pattern) &&
                pass->sequenceByParentAndPattern.count(RepositoryPass::ParentKey(parent, pattern)))
                continue;

            auto found = pass->assetByParentAndBase.find(RepositoryPass::ParentKey(parent, markers.baseName));
            VAsset* asset = found == pass->assetByParentAndBase.end() ? nullptr : found->second;
            if (asset)
            {
                if (child->entry.state == WatchState_Missing)
                {
                    asset->RefreshPresence();
                }
                else if (asset->AddFile(path))
                {
                    pass->assetByFile.emplace(RepositoryPass::Key(path), asset);
                    LogMessage("Asset", LogLevel_Info, "\"%s\" new version \"%s\" added.",
                               PathToUtf8(path.filename()).c_str(), markers.version.c_str());
                }
                watcher->AddWatch(path, false);
                if (child->entry.state == WatchState_Changed) QueueAssetReload(this, asset, AssetState_MetadataQueued);
                continue;
            }
            if (kind == AssetKind_Unknown)
            {
                LogMessage("Asset", LogLevel_Warning, "\"%s\" - format not supported", PathToUtf8(path.filename()).c_str());
                continue;
            }
            VAsset* made = CreateAssetForFile(path, true);
            if (!made) continue;
            made->Repo = true;
            if (recording && undo) undo->RecordObjectCreated(*made);
            pass->newAssets.push_back(made);
            if (recording) made->Parent.Set(parent);
            else made->Parent.SetSilently(parent);
            newItems.push_back(made);
            pass->AddAsset(made);
            watcher->AddWatch(path, false);
            LogMessage("Asset", LogLevel_Info, "\"%s\" imported%s from %s disk.%s", PathToUtf8(path.filename()).c_str(),
                       " into collection", made->fileFound == 2 ? "non-fixed" : "fixed",
                       made->fileFound == 2 ? " Performance might be affected." : "");
            QueueAssetReload(this, made, 0);
            continue;
        }

        const fs::path relative = pass->Relative(path);
        // A repository folder is named by its path relative to the root.
        const std::string name = AssetCollectionName(PathToUtf8(relative.generic_string()));
        // The folder is found by its path: a name is cut at 127 bytes, so two deep folders of one
        // parent may share it. Only a folder stored without its path is found by its name.
        VXAssetCollection* collection = pass->CollectionByRelative(relative);
        if (!collection)
            if (VXAssetCollection* named = pass->collections.Find(sceneRoot->RepositoryAssetCollections, name, parent);
                named && named->RepositoryPath.empty())
            {
                // From now on it is this folder: with the path kept, its vanishing marks it
                // missing and the save stores where it is.
                collection = named;
                collection->RepositoryPath = relative;
                pass->collectionByRelative.emplace(relative.generic_string(), collection);
            }
        if (collection)
        {
            // A folder that comes back takes its numbered slot again, which its vanishing gave up.
            if (collection->Missing)
                if (auto& numbered = GetAssetContentHooks().registerNumberedCollection) numbered(*collection, true);
            collection->Missing = false;
        }
        else
        {
            collection = NewAssetCollection(name);
            if (!collection) continue;
            collection->RepositoryPath = relative;
            collection->Parent.SetSilently(parent);
            if (auto& numbered = GetAssetContentHooks().registerNumberedCollection) numbered(*collection, true);
            if (recording && undo) undo->RecordObjectCreated(*collection);
            if (parent) newSubCollections.push_back(collection);
            pass->newCollections.push_back(collection);
            pass->collectionByRelative.emplace(relative.generic_string(), collection);
        }
        watcher->AddWatch(relative, true);
        ApplyRepositoryTree(*child, collection);
    }
    if (parent)
    {
        MergeSorted(parent->Collections, newSubCollections);
        MergeSorted(parent->Children, newItems);
        parent->UpdateLabel();
    }
}

void RemoveAllAssets()
{
    AssetLists* root = GetAssetLists();
    if (!root) return;
    AssetManager* manager = GetAssetManager();
    FileWatcher* watcher = GetFileWatcher();
    AssetContentHooks& content = GetAssetContentHooks();
    struct Listed
    {
        VAsset* asset;
        bool repository;
    };
    std::vector<Listed> listed;
    for (VAsset* asset : root->DispersedAssets) listed.push_back({asset, false});
    for (VAsset* asset : root->RepositoryAssets) listed.push_back({asset, true});
    // Probes still running are all told to end first, so that they end together and each
    // deletion below joins a probe already ending: waiting each one out on the main thread
    // would hold the program up to a tool's time limit per stalled file.
    for (const Listed& item : listed)
        if (item.asset) item.asset->StopProbe();
    for (const Listed& item : listed)
    {
        VAsset* asset = item.asset;
        if (!asset) continue;
        if (asset->Type == AssetKind_Unreal && content.unrealAssetRemoved) content.unrealAssetRemoved(*asset);
        NotifyObjectRemoved(RemovalPayload(asset));
        auto& list = item.repository ? root->RepositoryAssets.Items() : root->DispersedAssets.Items();
        if (item.repository && watcher) watcher->RefreshPath(asset->GetPath(), false);
        AssetRepositoryEraseFrom(list, asset);
        if (manager)
        {
            manager->assetReloadQueue.Erase(asset);
            AssetRepositoryEraseFrom(manager->selectedAssets, asset);
        }
        RemoveObject(asset);
    }
    std::vector<VXAssetCollection*> collections = root->DispersedAssetCollections.Items();
    collections.insert(collections.end(), root->RepositoryAssetCollections.begin(), root->RepositoryAssetCollections.end());
    // The repository folders leave the numbered-folder table while their parents still stand
    // (the table reads the parent's name), so that the next project does not find their names.
    if (content.registerNumberedCollection)
        for (VXAssetCollection* collection : root->RepositoryAssetCollections)
            if (collection) content.registerNumberedCollection(*collection, false);
    root->DispersedAssets.Items().clear();
    root->RepositoryAssets.Items().clear();
    root->DispersedAssetCollections.Items().clear();
    root->RepositoryAssetCollections.Items().clear();
    for (VXAssetCollection* collection : collections)
        if (collection && IsObjectListed(collection)) RemoveObject(collection);
    if (manager)
    {
        manager->selectedCollections.clear();
        manager->selectedAssets.clear();
    }
    if (content.requestTimelineRebuild) content.requestTimelineRebuild(2);
}
