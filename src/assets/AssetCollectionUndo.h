// Undo and redo of an asset collection's creation and removal (object kind 23): how a folder
// of the asset tree is rebuilt from a record's "Data" and how it is removed again.
#pragma once

#include <rapidjson/fwd.h>

using JsonValue = rapidjson::Value;

// Rebuilds the collection from its JSON (its stored id when that is free). A repository
// collection is watched again, relative to the watcher's root; false when no collection could
// be made from the data.
bool RecreateAssetCollectionFromUndo(const JsonValue& data);
// Removes the collection that "VXId" (or "ID") names through the project manager's removal
// (the assets controller's RemoveCollection); false when there is no such collection.
bool RemoveAssetCollectionFromUndo(const JsonValue& data);
