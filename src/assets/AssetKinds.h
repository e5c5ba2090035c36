// The kinds of media asset (one bit each), the load states an asset passes through, and the
// kind a file has by its extension.
#pragma once

#include <filesystem>

enum AssetKind : int
{
    AssetKind_Unknown = 0,
    AssetKind_Image = 1,
    AssetKind_Video = 2,
    AssetKind_Batch = 4,  // a 3D model
    AssetKind_Audio = 8,
    AssetKind_Script = 16,
    AssetKind_Notch = 32,
    AssetKind_Unreal = 64,
    AssetKind_PointCloud = 128,
    AssetKind_Other = 512,
    AssetKind_Tox = 1024,
};

enum AssetState : int
{
    AssetState_Created = 0,
    AssetState_NoFile = 1,
    AssetState_Repository = 2,
    AssetState_MetadataQueued = 3,
    AssetState_Loading = 4,
    AssetState_Loaded = 5,
    AssetState_LoadFailed = 6,
    AssetState_PresenceQueued = 7,
    AssetState_PresenceChecking = 8,
    AssetState_Present = 9,
    AssetState_Missing = 10,
};

// Only the last extension counts (clip.mov.mp4 is a video). A file of no listed extension
// with a folder "engine" beside it (any letter case) is a packaged Unreal Engine build.
AssetKind AssetKindFromPath(const std::filesystem::path& path);
// "image", "video", ...; "unknown" for any other value.
const char* AssetKindName(int kind);
