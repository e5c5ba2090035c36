#include "assets/AssetCollectionUndo.h"

#include "assets/library/AssetCreation.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FileWatcher.h"

#include <rapidjson/document.h>

bool RecreateAssetCollectionFromUndo(const JsonValue& data)
{
    VXAssetCollection* collection = CreateAssetCollectionFromJson(data);
    if (!collection) return false;
    // The folder came back: the watcher reports its changes again, as it did before the folder
    // was removed. A watcher that is not running takes the folder with its next rescan.
    if (!collection->RepositoryPath.empty())
        if (FileWatcher* watcher = GetFileWatcher(); watcher && watcher->IsRunning())
        {
            watcher->AddWatch(collection->RepositoryPath, true);
            collection->Watched = true;
        }
    return true;
}

bool RemoveAssetCollectionFromUndo(const JsonValue& data)
{
    VXObject* object = FindObjectByRef(ReadObjectRef(data));
    if (!object || object->VXType != VXType_AssetCollection) return false;
    auto* collection = static_cast<VXAssetCollection*>(object);
    // The folder goes as the assets window removes it: its removal notice, the selection and
    // its parent's list follow.
    if (AssetManager* manager = GetAssetManager()) return manager->RemoveCollection(collection);
    RemoveObject(collection);
    return true;
}
