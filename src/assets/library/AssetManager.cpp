// The assets controller: its process-wide instance, the asset steps of the project manager's
// frame (version check, repository, load queue, thumbnails, polls, the peers' reload-all) and
// the thumbnail hand-over from the workers.
#include "assets/library/AssetManager.h"

#include "assets/AssetHooks.h"
#include "assets/VAsset.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetLists.h"
#include "assets/library/ThumbnailQueue.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
AssetManager* gManager = nullptr;

// The project's assets, then the repository's (a copy: loads may change the lists).
std::vector<VAsset*> EveryAsset()
{
    std::vector<VAsset*> all;
    if (AssetLists* lists = GetAssetLists())
    {
        all = lists->DispersedAssets.Items();
        all.insert(all.end(), lists->RepositoryAssets.begin(), lists->RepositoryAssets.end());
    }
    return all;
}

void Notify(int level, const char* text)
{
    if (const auto& notify = GetAssetHooks().notify) notify(level, text);
}

// "Content loaded" / "Metadata loaded" / "Failed to load" by the outcome, or "missing" when
// the file is not there.
void LogLoadEnd(const VAsset& asset, bool failed, const char* loaded)
{
    const char* name = asset.Name.Text();
    if (!asset.fileFound) LogMessage("Asset", LogLevel_Error, "\"%s\" missing", name);
    else if (failed) LogMessage("Asset", LogLevel_Error, "Failed to load \"%s\"", name);
    else LogMessage("Asset", LogLevel_Info, "%s loaded for \"%s\"", loaded, name);
}

// A 3D asset that was placed before its model had loaded gets its stage objects now.
void PlacePendingModel(VAsset& asset)
{
    if (asset.pendingPlacementIds[0] == -1) return;
    const auto& place = GetAssetContentHooks().createModelObjectsForAsset;
    const auto* model = dynamic_cast<const VBatchAsset*>(&asset);
    if (asset.Type == AssetKind_Batch && place && (!model || model->model.parts.empty()))
    {
        // Nothing to place: a file read without a single mesh reads the same way when loaded
        // again, so the placement stops waiting here (placing it would only store it again for a
        // load that is never started) and the operator learns why no object appeared.
        LogMessage("Asset", LogLevel_Warning, "Nothing placed for \"%s\": %s", asset.Name.Text(),
                   asset.state == AssetState_Loaded ? "the model holds no mesh" : "its model was not read");
    }
    else if (asset.Type == AssetKind_Batch && place)
    {
        UndoController* undo = GetUndoController();
        const bool open = undo && !InTransaction();
        if (open) undo->BeginTransaction("");
        place(asset, {asset.pendingPlacement[0], asset.pendingPlacement[1], asset.pendingPlacement[2]},
              asset.pendingPlacementIds[0], asset.pendingPlacementIds[1]);
        if (open) undo->EndTransaction(true);
    }
    asset.pendingPlacementIds[0] = asset.pendingPlacementIds[1] = -1;
}
}

AssetManager* GetAssetManager() { return gManager; }
void SetAssetManager(AssetManager* manager) { gManager = manager; }

bool AssetProjectSetting(const char* name)
{
    const auto& setting = GetAssetHooks().projectSettingBool;
    return setting && setting(name);
}

void RequestVideoThumbnail(VAsset& asset, const fs::path& path, int seconds)
{
    if (AssetManager* manager = GetAssetManager()) manager->Thumbnails().Add(path, static_cast<int32_t>(asset.VXId()), seconds);
}

AssetManager::AssetManager() : mImport(std::make_unique<AssetImportState>()) {}

AssetManager::~AssetManager()
{
    // Assets that outlive the controller no longer report to it as they go.
    if (gManager == this) gManager = nullptr;
    // The thumbnail workers call back into this object and read the queue's pointer: they end
    // before the pointer is let go.
    if (mThumbnails) mThumbnails->Stop();
    mThumbnails.reset();
    mImport.reset();
}

// ---- version check ------------------------------------------------------------------------

std::vector<VAsset*> AssetManager::CheckAssetVersions()
{
    std::vector<VAsset*> gone;
    std::vector<VAsset*> recheck;
    recheck.swap(assetsToRecheck);
    // Inside the caller's undo step the dropped versions are recorded, so that undo brings
    // them back.
    const bool recording = GetUndoController() && UndoSuppressDepth() == 0 && InTransaction();
    for (VAsset* asset : recheck)
    {
        if (!asset || !IsObjectListed(asset)) continue;
        // An asset without any version has nothing to play: it goes like one whose every file
        // is missing.
        if (asset->Versions.Empty() || DropMissingVersions(*this, *asset, recording) == VersionFiles_AllMissing)
            if (std::find(gone.begin(), gone.end(), asset) == gone.end()) gone.push_back(asset);
    }
    return gone;
}

// ---- repository -----------------------------------------------------------------------------

bool AssetManager::StepAssetRepository()
{
    // Only the Primary mirrors the repository, and not while assets wait for their loads.
    if (!IsLocalPrimary() || !assetReloadQueue.Empty()) return false;
    FileWatcher* watcher = GetFileWatcher();
    if (!watcher || !watcher->IsRunning()) return false;
    // The watcher's count is read without waiting on its scan.
    const uint64_t pending = watcher->PendingChanges();
    if (pending > 0) Notify(LogLevel_Info, "Asset repository updated");
    const bool manual = watcher->ManualRefreshRequested();
    if (manual) Notify(LogLevel_Info, "Manual repository refresh");
    if (!manual && pending == 0) return false;
    // A refresh the user asked for is theirs; the pass a start asks for is not, as long as it
    // only mirrors the folder the open made: a file that came in meanwhile is a change the next
    // save must hold.
    const bool startRescan = watcher->TakeStartRescan() && !manual;
    const AssetLists* lists = GetAssetLists();
    const size_t assetsBefore = lists ? lists->RepositoryAssets.Size() : 0;
    SyncAssetRepository();
    return startRescan && lists && lists->RepositoryAssets.Size() == assetsBefore;
}

// ---- load queue -----------------------------------------------------------------------------

AssetManager::LoadQueueStep AssetManager::StepLoadQueue()
{
    VAsset* asset = assetReloadQueue.Front();
    if (!asset) return LoadQueue_Empty;
    bool leaves = false;
    if (!IsObjectListed(asset))
        leaves = true;
    else
    {
        const char* name = asset->Name.Text();
        switch (asset->state)
        {
        case AssetState_Created:
            LogMessage("Asset", LogLevel_Info, "\"%s\" imported", name);
            asset->state = AssetProjectSetting("GetDataAutomatically") ? AssetState_MetadataQueued : AssetState_PresenceQueued;
            break;
        case AssetState_MetadataQueued:
        case AssetState_PresenceQueued:
        {
            const bool metadata = asset->state == AssetState_MetadataQueued;
            LogMessage("Asset", LogLevel_Info, "Loading %s for \"%s\"", metadata ? "metadata" : "content", name);
            asset->Reload(asset->state);
            break;
        }
        case AssetState_Loading:
        case AssetState_PresenceChecking: break;  // the poll of each frame finishes it
        case AssetState_Loaded:
        case AssetState_LoadFailed:
        {
            const bool loaded = asset->state == AssetState_Loaded;
            LogLoadEnd(*asset, !loaded, "Metadata");
            asset->RefreshFileInfo();
            // Sound and Notch blocks go on to their content while they are at the front.
            if (loaded && (asset->Type == AssetKind_Audio || asset->Type == AssetKind_Notch))
                asset->state = AssetState_PresenceQueued;
            else
            {
                PlacePendingModel(*asset);
                leaves = true;
            }
            break;
        }
        case AssetState_NoFile:
        case AssetState_Present:
        case AssetState_Missing:
            LogLoadEnd(*asset, asset->state == AssetState_Missing, "Content");
            asset->RefreshFileInfo();
            PlacePendingModel(*asset);
            leaves = true;
            break;
        default: leaves = true; break;  // no load to drive: it leaves without a message
        }
    }
    if (!leaves) return LoadQueue_Advanced;
    assetReloadQueue.PopFront();
    return assetReloadQueue.Empty() ? LoadQueue_Emptied : LoadQueue_Advanced;
}

// ---- thumbnails -----------------------------------------------------------------------------

ThumbnailQueue& AssetManager::Thumbnails()
{
    if (!mThumbnails)
    {
        mThumbnails = std::make_unique<ThumbnailQueue>();
        mThumbnails->generated = [this](const fs::path& source, const fs::path& thumbnail) {
            thumbnailGenerated.Emit(source, thumbnail);
        };
        thumbnailGenerated.Connect([this](const fs::path& source, const fs::path& thumbnail) {
            ThumbnailGenerated(source, thumbnail);
        });
    }
    return *mThumbnails;
}

bool AssetManager::HasThumbnailJobs() const { return mThumbnails && !mThumbnails->Empty(); }

void AssetManager::ThumbnailGenerated(const fs::path& source, const fs::path& thumbnail)
{
    if (mThumbnails) mThumbnails->Complete(source, thumbnail);
}

bool AssetManager::StepThumbnails()
{
    if (!HasThumbnailJobs()) return false;
    ThumbnailJob job;
    if (mThumbnails->TakeFrontIfFinished(job))
    {
        // The grab ran on the pool's worker, which stays for the next job.
        if (job.state == ThumbnailJob::kWritten)
        {
            auto* video = dynamic_cast<VXGraphicsAsset*>(FindObjectById(static_cast<uint32_t>(job.objectId)));
            if (video && video->Type == AssetKind_Video)
            {
                video->thumbnailFile = job.thumbnailPath;
                video->LoadThumbnailImage(job.thumbnailPath);
            }
        }
        if (mThumbnails->Empty()) LogMessage("Assets", LogLevel_Info, "All thumbnails loaded");
        return true;
    }
    // A running job waits; one not started yet starts.
    mThumbnails->StartFrontJob();
    return true;
}

// ---- every asset ----------------------------------------------------------------------------

void AssetManager::PollAssets()
{
    const bool automatic = AssetProjectSetting("GetDataAutomatically");
    for (VAsset* asset : EveryAsset())
    {
        if (!asset) continue;
        asset->GetCurrentVersion(false);
        // A file that has come back (or was never loaded) gets its data.
        if (asset->fileFound && asset->state == AssetState_NoFile && automatic)
            QueueAssetReload(this, asset, AssetState_MetadataQueued);
        asset->PollLoad();
    }
}

bool AssetManager::LookUpAgain(VAsset& asset)
{
    asset.GetCurrentVersion(true);
    // The file information is read again and the file looked up: found, the info text
    // follows; missing, the media are let go.
    asset.RefreshFileInfo();
    if (!asset.fileFound) return false;
    QueueAssetReload(this, &asset, AssetState_MetadataQueued);
    return true;
}

void AssetManager::ReloadAllAssets()
{
    for (VAsset* asset : EveryAsset())
        if (asset) LookUpAgain(*asset);
}

void AssetManager::CheckPresence()
{
    const bool automatic = AssetProjectSetting("GetDataAutomatically");
    for (VAsset* asset : EveryAsset())
    {
        if (!asset) continue;
        if (!asset->fileFound || (asset->state != AssetState_Present && automatic))
            QueueAssetReload(this, asset, AssetState_MetadataQueued);
    }
}
