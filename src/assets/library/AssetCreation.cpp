#include "assets/library/AssetCreation.h"

#include "assets/AssetFactory.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/util/StringHelpers.h"

#include <algorithm>

namespace
{
uint32_t FreshAssetId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }
}

std::string AssetCollectionName(const std::string& name) { return CutTextAtCharacter(name, 127); }

VXAssetCollection* NewAssetCollection(const std::string& name)
{
    auto* collection = CreateObjectWithNewId<VXAssetCollection>();
    collection->Name.SetText(AssetCollectionName(name));
    collection->UpdateStem();
    collection->UpdateLabel();
    return collection;
}

VXGraphicsAsset* NewGraphicsAsset(const std::filesystem::path& path)
{
    return CreateObject<VXGraphicsAsset>(FreshAssetId(), path);
}

VXGraphicsAsset* NewImageSequenceAsset(const std::filesystem::path& path, int numerator, int denominator)
{
    return CreateObject<VXGraphicsAsset>(FreshAssetId(), path, numerator, denominator);
}

VBatchAsset* NewBatchAsset(const std::filesystem::path& path)
{
    return CreateObject<VBatchAsset>(FreshAssetId(), path);
}

VAsset* NewAssetOfKind(int kind, const std::filesystem::path& path)
{
    return CreateAssetOfKind(kind, FreshAssetId(), path);
}

VXAssetCollection* CreateAssetCollectionFromJson(const JsonValue& json)
{
    VXAssetCollection* collection = CreateObjectFromJson<VXAssetCollection>(json);
    if (!collection) return nullptr;
    collection->ReadJson(json);
    collection->UpdateStem();
    collection->UpdateLabel();
    return collection;
}

bool NaturalNameLess(const char* a, const char* b)
{
    // One order for every list of names: names whose numbers differ only in leading zeros
    // ("x7", "x007") are told apart by length, so a folder's items do not take whichever
    // place they were inserted or dropped at.
    return NaturalNameLess(std::string_view(a ? a : ""), std::string_view(b ? b : ""));
}

namespace
{
template <class List, class T, class NameOf>
void InsertSorted(List& list, T* item, NameOf nameOf)
{
    auto& items = list.Items();
    const char* name = nameOf(item);
    auto at = std::upper_bound(items.begin(), items.end(), name,
                               [&](const char* n, T* other) { return NaturalNameLess(n, nameOf(other)); });
    list.BeginChange();
    items.insert(at, item);
    list.EndChange();
}
}

void AddToCollectionSorted(VAsset* asset, VXAssetCollection* collection)
{
    if (!asset || !collection) return;
    InsertSorted(collection->Children, asset, [](VAsset* a) { return a->Name.Text(); });
}

void AddChildCollectionSorted(VXAssetCollection* collection, VXAssetCollection* parent)
{
    if (!collection || !parent) return;
    InsertSorted(parent->Collections, collection, [](VXAssetCollection* c) { return c->Name.Text(); });
}
