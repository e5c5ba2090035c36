// The project file's asset sections: "DAssets" (the project's asset folders, then its assets)
// and "RAssets" (the same for the asset repository), and their reader, which rebuilds the
// scene root's four lists and the folder tree in one stage of the staged load (the assets'
// registration file declares both with the project file).
#pragma once

#include <rapidjson/fwd.h>

class JsonWriter;
class VAsset;
using JsonValue = rapidjson::Value;

// The stage of the staged load that reads the asset sections.
constexpr int kAssetLoadStage = 4;
// The reset step that empties the lists, before the objects themselves go.
constexpr int kAssetListsResetStep = 27;
// The reset: the four lists emptied (the objects go in a later step) and the pending imports
// and option dialogs dropped.
void ResetAssetLists();
// Undo and redo of an asset folder's creation. The list edits recorded with it are undone
// first, so a folder that goes is in no list any more.

// Writes "DAssets" and "RAssets" into the open top-level object.
void WriteAssetSections(JsonWriter& writer, bool option);
// One section's array: folders, then assets (identity + each object's own members).
void WriteProjectAssetArray(JsonWriter& writer, bool option);
void WriteRepositoryAssetArray(JsonWriter& writer, bool option);
// Reads "Assets" (older files) or "DAssets", with the older folders of "Collections", then
// "RAssets", from the whole project object.
void ReadAssetSections(const JsonValue& project);
// One asset element by the readers' id rule; a made asset joins the reload queue.
VAsset* ReadAsset(const JsonValue& element);

// The machine setting "No Asset repository" (preference "NAE"): while on, "RAssets" is
// written empty.
void SetNoAssetRepository(bool on);
bool NoAssetRepository();
