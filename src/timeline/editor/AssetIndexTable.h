// The DMX indices of assets, mapping objects and devices (0 to 255 within a collection), the
// table of the names that hold each number, and what the index manager window asks of the
// stage, which owns the objects that carry an index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TimelineManager;
class VXAssetCollection;
class VXObject;

// The collection rows of the table: six asset kinds, then mappings, then devices.
inline constexpr int kIndexCollectionRows = 8;
extern const char* const kIndexCollectionNames[kIndexCollectionRows];
// The asset kinds of the first six rows, in row order.
extern const int32_t kIndexAssetKinds[6];
// The row of a collection type and asset kind (19 asset, 89 "Mapping", 18 "Device"); an asset
// kind outside the list gives row 0.
int IndexCollectionRow(int32_t type, int32_t assetKind);

// What the index manager reads of the objects that carry an index. The stage fills these in;
// unset: no object holds any index and nothing can be indexed.
struct AssetIndexHooks
{
    // The first object of the type (19 asset of the kind, 89 mapping object, 18 device) that
    // holds the index; null when none.
    std::function<VXObject*(int32_t index, int32_t type, int32_t assetKind)> findByIndex;
    // The first index from `start` on that no object of the type (and asset kind) holds, over
    // the whole range of every bank; -1 when every one from there is held.
    std::function<int32_t(int32_t start, int32_t type, int32_t assetKind)> findFree;
    // Sets an object's index as a recorded edit (-1 empties it).
    std::function<void(int32_t index, VXObject* object)> setIndex;
    // The object's index; -1 when it has none.
    std::function<int32_t(VXObject* object)> indexOf;
    // Every object of the family (19 assets of the kind, 89 mapping objects), in list order.
    std::function<std::vector<VXObject*>(int32_t family, int32_t assetKind)> items;
    // Whether a dragged object may take an index of the type and kind.
    std::function<bool(VXObject* object, int32_t type, int32_t assetKind)> accepts;
    // The device nodes that carry an index, in the device list's order (the device list
    // fills this in).
    std::function<std::vector<VXObject*>()> devices;
    // The picture a slot shows of its object: an asset's thumbnail, a canvas's or stage
    // object's content, a device's preview; false when it has none this frame. The aspect is
    // width / height (0 when unknown).
    std::function<bool(VXObject* object, unsigned& texture, float& aspect)> thumbnail;
    // An asset's load state (0 and 3 are settled; a video in any other is drawn as pending).
    std::function<int32_t(VXObject* object)> assetState;
};
AssetIndexHooks& GetAssetIndexHooks();

// Keeps the table in step when a numbered collection ("001_Intro") is added or removed.
void RegisterAssetIndex(TimelineManager* manager, VXAssetCollection& item, bool add);
// The items of a family and kind, in list order: the device list's devices for 18, else
// what the stage lists.
std::vector<VXObject*> IndexFamilyItems(int family, int collectionKind);
// Gives the items of the family and kind their indices from the numbers in their names
// ("^\d{3}_"); with emptySlotsOnly, items that hold an index keep it and the others take the
// free slots in order.
void AutofillCollectionIndices(TimelineManager* manager, int family, int collectionKind, bool emptySlotsOnly);
// Every item of the family and kind loses its index.
void EmptyCollectionIndices(int family, int collectionKind);

// The number of a name with a three-digit prefix and an underscore; -1 without one. `rest`
// gets the name after the prefix.
int NumberedName(const std::string& name, std::string* rest = nullptr);
