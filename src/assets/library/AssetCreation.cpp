#include "assets/library/AssetCreation.h"

#include "assets/AssetFactory.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/util/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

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
    while (*a && *b)
    {
        if (IsDigit(*a) && IsDigit(*b))
        {
            const char* ea = a;
            const char* eb = b;
            while (IsDigit(*ea)) ++ea;
            while (IsDigit(*eb)) ++eb;
            // Compare the runs by value: leading zeros do not count, then length, then digits.
            const char* sa = a;
            const char* sb = b;
            while (sa + 1 < ea && *sa == '0') ++sa;
            while (sb + 1 < eb && *sb == '0') ++sb;
            if (ea - sa != eb - sb) return ea - sa < eb - sb;
            int c = std::strncmp(sa, sb, static_cast<size_t>(ea - sa));
            if (c != 0) return c < 0;
            a = ea;
            b = eb;
            continue;
        }
        if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
        ++a;
        ++b;
    }
    return *a == '\0' && *b != '\0';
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
