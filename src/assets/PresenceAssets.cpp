#include "assets/PresenceAssets.h"

#include "assets/AssetHooks.h"
#include "core/util/JsonWriter.h"

VFileOnlyAsset::VFileOnlyAsset(uint32_t id, const std::filesystem::path& path, int kind) : VAsset(id, path) { Type = kind; }

bool VFileOnlyAsset::Load(int kind)
{
    if (kind == AssetState_MetadataQueued) state = fileFound ? AssetState_Loaded : AssetState_LoadFailed;
    else if (kind == AssetState_PresenceQueued) state = fileFound ? AssetState_Present : AssetState_Missing;
    return true;
}

void VFileOnlyAsset::WriteDataJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

VNotchAsset::VNotchAsset(uint32_t id, const std::filesystem::path& path) : VFileOnlyAsset(id, path, AssetKind_Notch) {}

bool VNotchAsset::Load(int kind)
{
    if (kind != AssetState_PresenceQueued) return VFileOnlyAsset::Load(kind);
    if (!fileFound)
    {
        state = AssetState_Missing;
        return true;
    }
    if (IsNotchPreloadEnabled())
    {
        state = AssetState_PresenceChecking;
        const auto& preload = GetAssetHooks().preloadNotchBlock;
        state = !preload || preload(currentPath) ? AssetState_Present : AssetState_Missing;
    }
    else
    {
        state = AssetState_Present;
    }
    return true;
}

VUEAsset::VUEAsset(uint32_t id, const std::filesystem::path& path) : VFileOnlyAsset(id, path, AssetKind_Unreal) {}
VXTOXAsset::VXTOXAsset(uint32_t id, const std::filesystem::path& path) : VFileOnlyAsset(id, path, AssetKind_Tox) {}
