#include "assets/AssetsRegistration.h"

#include "assets/AssetCollectionUndo.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UpwardClasses.h"

#include <rapidjson/document.h>

namespace
{
VAsset* CastToAsset(VXObject* object) { return dynamic_cast<VAsset*>(object); }
VXObject* AssetToObject(VAsset* asset) { return asset; }

// Removes the object the record's "Data" names, when it is of the kind.
bool RemoveNamed(const JsonValue& data, int kind)
{
    VXObject* object = FindObjectByRef(ReadObjectRef(data));
    if (!object || object->VXType != kind) return false;
    RemoveObject(object);
    return true;
}

bool RecreateAsset(const JsonValue& data) { return ReadAssetFromJson(data) != nullptr; }
}

void RegisterAssetClasses()
{
    UpwardCast<VAsset>::fn = &CastToAsset;
    UpwardCast<VAsset>::toObject = &AssetToObject;
    RegisterObjectUndoHandlers(VXType_Asset, {RecreateAsset, [](const JsonValue& d) { return RemoveNamed(d, VXType_Asset); }});
    RegisterObjectUndoHandlers(VXType_ProxyFile, {[](const JsonValue& d) { return CreateProxyFileFromJson(d) != nullptr; },
                                                  [](const JsonValue& d) { return RemoveNamed(d, VXType_ProxyFile); }});
    RegisterObjectUndoHandlers(VXType_AssetVersion,
                               {[](const JsonValue& d) { return CreateAssetVersionFromJson(d) != nullptr; },
                                [](const JsonValue& d) { return RemoveNamed(d, VXType_AssetVersion); }});
    RegisterObjectUndoHandlers(VXType_AssetCollection, {RecreateAssetCollectionFromUndo, RemoveAssetCollectionFromUndo});
}

void UnregisterAssetClasses()
{
    UnregisterObjectUndoHandlers(VXType_Asset);
    UnregisterObjectUndoHandlers(VXType_ProxyFile);
    UnregisterObjectUndoHandlers(VXType_AssetVersion);
    UnregisterObjectUndoHandlers(VXType_AssetCollection);
    UpwardCast<VAsset>::fn = nullptr;
    UpwardCast<VAsset>::toObject = nullptr;
}
