// The Assets window (registry window 23, "ASSETS"): the asset repository table, the dispersed
// assets below a collapsing header, the search field, keyboard selection, the window's menu of
// repository actions and switches, and in a cluster the presence check and transfers. Its rows
// (one per asset and per asset collection) select, drag, rename and choose versions; their
// buttons ask the asset tree menu for its actions, which carries them out at the start of the
// next frame.
#pragma once

#include <cstdint>
#include <functional>

class VAsset;
class VXAssetCollection;

// Which cells the asset rows draw besides the name; chosen by the window from its width.
enum AssetColumnBits_ : uint32_t
{
    AssetColumn_Remove = 0x1,
    AssetColumn_Transfer = 0x2,
    AssetColumn_RunOn = 0x10,
    AssetColumn_Version = 0x20,
    AssetColumn_Info = 0x40,
};

// One asset row; read-only rows (the repository's) show the name as text and no remove button.
void DrawOutlinerAssetRow(VAsset* asset, uint32_t flags, bool readOnly);
// One collection row, then (when expanded) its sub-collections and its assets that match the
// search.
void DrawOutlinerAssetCollectionRow(VXAssetCollection* collection, uint32_t flags, bool readOnly);

// The repository lists (repository true) or the dispersed lists as one table.
void DrawAssetRepositoryTable(bool repository, uint32_t flags, int columnCount, float columnWidth);

// The columns a table `width` pixels wide shows, with the cluster switched on or not and this
// machine's role; the count of columns is one (" Name") plus the bits set.
uint32_t ChooseAssetColumns(float width, bool clusterEnabled, int32_t localRole);

// Once per frame from the main window's dock space: while the window is open it begins it,
// runs the asset tree menu and draws the body.
void DrawAssetsWindow();
// The window's content, between its begin and end.
void DrawAssetsWindowBody();

// What the window asks of the cluster controller on a Primary. Until the cluster subsystem
// binds them the buttons that need them do nothing.
struct AssetsClusterHooks
{
    // "Check Asset presence": the presence round over the connected machines.
    std::function<void()> checkPresence;
    // "Initiate transfer of all assets": the number of transfers started.
    std::function<int()> transferAllAssets;
    // "Initiate transfer" of one asset to the machines it runs on: the number started.
    std::function<int(VAsset& asset)> transferAsset;
    // True while the controller has transfers waiting in its queues.
    std::function<bool()> transfersQueued;
    // The asset's transfer state: 0 or 2 idle, else the outcome of its last transfer (3 copied,
    // 6 nothing to copy, 14 failed), shown until it is settled.
    std::function<int32_t(const VAsset& asset)> transferState;
    // True while copies of the asset run, with the mean of their percentages.
    std::function<bool(const VAsset& asset, float& meanPercent)> transferProgress;
    // The outcome shown has been seen: the asset is idle again.
    std::function<void(VAsset& asset)> settleTransfer;
    // The "Run on" cell: the asset's machine list, opened with its expanded flag.
    std::function<void(VAsset& asset)> drawRunOnList;
    // The asset's "Run on" section below its details, with the cluster enabled.
    std::function<void(VAsset& asset)> drawRunOnSection;
};
AssetsClusterHooks& GetAssetsClusterHooks();
