// The single entries for new assets, asset folders and asset versions, with the object model's
// id rules (a fresh id for what the user makes, the stored reference for what is read back),
// and the sorted insertions into a folder's lists that the asset code records for undo.
#pragma once

#include "assets/AssetVersion.h"  // CreateAssetVersionFromJson: versions read back from JSON

#include <cstdint>
#include <filesystem>
#include <rapidjson/fwd.h>
#include <string>

class VAsset;
class VBatchAsset;
class VXAssetCollection;
class VXGraphicsAsset;
using JsonValue = rapidjson::Value;

// ---- fresh ids (the pending id while a load or paste reads objects) ----------------------
// A folder named name (cut as AssetCollectionName cuts it) with its display text.
VXAssetCollection* NewAssetCollection(const std::string& name);
// The name as a folder keeps it: at most 127 bytes, cut before a character rather than inside
// one. Folders are looked up by name in this form.
std::string AssetCollectionName(const std::string& name);
VXGraphicsAsset* NewGraphicsAsset(const std::filesystem::path& path);
// An image sequence from one of its frames at numerator / denominator frames per second.
VXGraphicsAsset* NewImageSequenceAsset(const std::filesystem::path& path, int numerator, int denominator);
VBatchAsset* NewBatchAsset(const std::filesystem::path& path);
// The asset class of a kind (audio, Notch, Unreal, TouchDesigner as well as the ones above);
// null for a kind no class stands for.
VAsset* NewAssetOfKind(int kind, const std::filesystem::path& path);

// ---- from JSON (the stored reference, the pending id, or a new id inside a paste) ---------
// Null when the element holds no usable reference outside a paste or a pending-id read.
VXAssetCollection* CreateAssetCollectionFromJson(const JsonValue& json);

// ---- sorted folder edits ----------------------------------------------------------------
// Natural order of names (NaturalNameLess of the string helpers): runs of digits by their
// value, other characters byte by byte, a name that is the start of another first; equal
// numbers of different width ("a10", "a010"), the shorter name first.
bool NaturalNameLess(const char* a, const char* b);
// Inserts an asset into a folder's items / a folder into a parent's child folders at its
// place in natural order (after equal names), as one recorded change of the list.
void AddToCollectionSorted(VAsset* asset, VXAssetCollection* collection);
void AddChildCollectionSorted(VXAssetCollection* collection, VXAssetCollection* parent);
