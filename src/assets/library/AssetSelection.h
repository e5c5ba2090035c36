// The asset selection and the asset browser's search: "Select unused", "Select missing",
// selecting a collection with its contents, the search filter, and "Remove missing" (the
// member functions are declared with the assets controller).
#pragma once

#include <cstdint>

class AssetManager;
class VAsset;
class VXAssetCollection;

// Empties every editor selection: the Objects window, the timelines' elements, the asset
// selection, the output maps, the global variables and the canvas maps, in that order.
void ClearAllSelections();
// Selects the assets nothing in the project uses. Whether an asset is used is asked of the
// content that can use it (AssetContentHooks): variables and asset inputs of timelines and
// global variables for video, audio, script, Notch and TOX assets; 3D-model stage objects for
// 3D models and point clouds; the Unreal link for Unreal assets. Until a kind's test is bound,
// its assets count as used and are never offered, nor are kinds no test covers.
void SelectUnusedAssets();
void SelectMissingAssets();
// resetCursor may be null (taken as false).
void ApplyAssetSearchFilter(const bool* resetCursor);
void MarkCollectionChainVisible(VXAssetCollection* collection);

// Drops the versions of an asset whose files are missing, each file looked for as this machine
// uses it (a video on an Editor, or on a machine outside its work-on list, plays its proxy).
// When some remain, the version with the current one's label is selected again (the first when
// it is gone) and the metadata reloaded; with recording, each dropped version is recorded.
// When every version is missing nothing is dropped: the caller removes the asset.
enum VersionFiles
{
    VersionFiles_AllPresent,
    VersionFiles_SomeDropped,
    VersionFiles_AllMissing,
};
VersionFiles DropMissingVersions(AssetManager& manager, VAsset& asset, bool recording);
