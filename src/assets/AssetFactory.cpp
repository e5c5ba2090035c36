#include "assets/AssetFactory.h"

#include "assets/PresenceAssets.h"
#include "assets/VAudioAsset.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"

VAsset* CreateAssetOfKind(int kind, uint32_t requestedId, const std::filesystem::path& path)
{
    switch (kind)
    {
    case AssetKind_Image:
    case AssetKind_Video:
    case AssetKind_Script:
    case AssetKind_PointCloud:
    case AssetKind_Other: return CreateObject<VXGraphicsAsset>(requestedId, path);
    case AssetKind_Batch: return CreateObject<VBatchAsset>(requestedId, path);
    case AssetKind_Audio: return CreateObject<VAudioAsset>(requestedId, path);
    case AssetKind_Notch: return CreateObject<VNotchAsset>(requestedId, path);
    case AssetKind_Unreal: return CreateObject<VUEAsset>(requestedId, path);
    case AssetKind_Tox: return CreateObject<VXTOXAsset>(requestedId, path);
    default: return nullptr;
    }
}
