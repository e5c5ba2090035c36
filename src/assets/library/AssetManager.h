// The process-wide controller of a project's assets: the selection and search of the assets
// window, the reload and load queue, the repository mirror, the file imports with their option
// dialogs, the usage report and the video thumbnails. The project manager's per-frame step
// calls the asset steps below at their places in its order; what the controller needs of the
// project manager and its settings it asks through AssetHooks, what it needs of the content
// above it (timelines, variables, stage objects) through AssetContentHooks.
//
// Created once at start-up, right after the project manager (the assets' registration file
// declares it), and gone with the registrar.
#pragma once

#include "assets/library/AssetReload.h"
#include "assets/library/AssetSelection.h"
#include "assets/library/AssetUsage.h"
#include "core/util/CallbackSignal.h"
#include "ui/TreeListState.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ThumbnailQueue;
class VAsset;
class VXAssetCollection;
class FolderChain;
struct AssetImportState;
struct ScanNode;

class AssetManager
{
public:
    AssetManager();
    // The thumbnail workers and a running import probe end first.
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    // ---- steps of the project manager's frame, in its order ------------------------------
    // The asset part of the version check: every asset of assetsToRecheck loses its versions
    // whose files are missing (recorded when the caller's undo step is open); the assets that
    // keep none are handed back for removal.
    std::vector<VAsset*> CheckAssetVersions();
    // The repository mirror on the Primary while no asset waits for its load: the watcher's
    // changes (and a manual refresh) give one sync pass. True when the pass was the one every
    // start of the watcher asks for and it took in or let go of no asset: it mirrored the
    // folder as the open found it.
    bool StepAssetRepository();
    // The front file of the pending imports, unless a dialog waits (Shift: no dialogs).
    void WorkImportQueue(bool shiftHeld);
    // The front asset of the load queue, advanced by its load state. Empty: nothing was served
    // (the frame then serves the next of its alternatives); Emptied: the last asset left.
    enum LoadQueueStep
    {
        LoadQueue_Empty,
        LoadQueue_Advanced,
        LoadQueue_Emptied,
    };
    LoadQueueStep StepLoadQueue();
    // The front thumbnail job; false when there is none.
    bool StepThumbnails();
    // Every asset: its selected version, a metadata reload of a present asset without data,
    // and its load poll.
    void PollAssets();
    // Every asset looked up again (a peer's "reload all"); found ones reload their metadata.
    void ReloadAllAssets();
    // The image-sequence and 3D-model option dialogs: the probe worker, and the answer.
    void StepImportDialogs();

    // ---- commands of cluster peers ---------------------------------------------------------
    // One asset looked up again: found, its metadata is reloaded; missing, its media go.
    bool LookUpAgain(VAsset& asset);
    // Every asset whose file is missing, or (with "GetDataAutomatically") not present yet, is
    // queued for a metadata reload.
    void CheckPresence();

    // ---- version check ----------------------------------------------------------------------
    std::vector<VAsset*> assetsToRecheck;

    // ---- load queue (AssetReload.cpp) -------------------------------------------------------
    AssetReloadQueue assetReloadQueue;
    // The load queue's step under its older name (tests and tools drive the queue by it).
    void WorkAssetReloadQueue() { StepLoadQueue(); }

    // ---- repository (AssetRepository.cpp) ---------------------------------------------------
    void SyncAssetRepository();
    void ApplyRepositoryTree(const ScanNode& node, VXAssetCollection* parent);

    // ---- selection, search and removal (AssetSelection.cpp, AssetReload.cpp) -----------------
    std::vector<VAsset*> selectedAssets;
    std::vector<VXAssetCollection*> selectedCollections;
    // The Assets window's keyboard cursor and Shift range over the rows of the asset tree.
    TreeListState assetCursor;
    std::string assetSearchText;
    void ClearSelection();
    // The flags may be null (taken as false).
    void SelectCollection(VXAssetCollection* collection, const bool* withContents, const bool* moveCursor);
    // Moves the asset-tree cursor to the current row (Shift held: the range end).
    void MoveAssetCursor();
    // Both lists empty: the whole repository and project.
    void RemoveMissingAssets(std::vector<VXAssetCollection*> collections, std::vector<VAsset*> assets);
    void RemoveCollectionsAndAssets(std::vector<VXAssetCollection*> collections, std::vector<VAsset*> assets);
    void RemoveSelectedAssets();
    bool RemoveCollection(VXAssetCollection* collection);
    bool RemoveAsset(VAsset* asset);
    // An asset that goes by a way that does not pass RemoveAsset (an undo or redo, a peer's
    // record) leaves the lists that would reach it later: the load queue, the selection and
    // the version check. Called by the asset's destructor.
    void ForgetAsset(const VAsset* asset);

    // ---- usage (AssetUsage.cpp) ---------------------------------------------------------------
    bool FindAssetUsages(VAsset* asset);
    AssetUsageReport usageReport;

    // ---- import (AssetImport.cpp, ImportDialogs.cpp) -------------------------------------------
    // Dropped or chosen files and folders: templates are copied, folders become asset folders,
    // files join the pending imports. A drop gives the window point it was dropped at; "Import
    // & place" puts the batch's models at the stage point under it.
    void ImportPaths(const std::vector<std::filesystem::path>& paths, const std::array<float, 2>* dropPoint = nullptr);
    // `chain`: the folders the walk is inside of, so that a link back to one of them is skipped.
    void ImportPathIntoCollection(const std::filesystem::path& path, VXAssetCollection* parent, FolderChain& chain);
    // One file: a new asset (returned when made at once), a further version of the asset it
    // belongs to, or an option-dialog request.
    VAsset* ImportOrAddVersion(const std::filesystem::path& path, VXAssetCollection* collection, bool ask);
    // Creates and registers the asset for a file as one undo step.
    VAsset* ImportFile(const std::filesystem::path& path, VXAssetCollection* collection);
    // The asset object for a file by its kind, registered nowhere.
    VAsset* CreateAssetForFile(const std::filesystem::path& path, bool detectSequences);
    // The video player's message boxes, else the option dialogs (drawn while their state is
    // 5); true when one was drawn.
    bool DrawImportDialogs();
    void DrawImageSequenceDialog();
    void DrawModelImportDialog();
    AssetImportState& ImportState() { return *mImport; }

    // ---- thumbnails ---------------------------------------------------------------------------
    // The video thumbnail jobs (their worker pool starts with the first use).
    ThumbnailQueue& Thumbnails();
    bool HasThumbnailJobs() const;
    // A worker's result: stored in the first job waiting for that source.
    void ThumbnailGenerated(const std::filesystem::path& source, const std::filesystem::path& thumbnail);
    // Emitted on a thumbnail worker thread.
    CallbackSignal<std::filesystem::path, std::filesystem::path> thumbnailGenerated;

private:
    std::unique_ptr<ThumbnailQueue> mThumbnails;
    std::unique_ptr<AssetImportState> mImport;
};

// The process-wide assets controller (null before start-up creates it).
AssetManager* GetAssetManager();
void SetAssetManager(AssetManager* manager);

// A thumbnail for a video asset, grabbed at the time in whole seconds; nothing without the
// assets controller.
void RequestVideoThumbnail(VAsset& asset, const std::filesystem::path& path, int seconds);
// Whether the project setting is on (through AssetHooks; false when unbound).
bool AssetProjectSetting(const char* name);
