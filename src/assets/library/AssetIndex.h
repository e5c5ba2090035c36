// Indexed lookups over the scene root's asset and asset-folder lists: assets by stored path,
// by base name and by image-sequence pattern, folders by name and parent. Each lookup gives
// the same object a scan of the list from its front would give (the first in list order).
//
// The index follows its list without being told: appends at the back are indexed as they
// come, any other change of the list (or a hit whose key has changed meanwhile) makes it
// rebuild itself once. So importing or syncing thousands of files costs one pass, not one per
// file. Code that changes keys in place (renames, path rewrites) may call Invalidate.
#pragma once

#include "core/object/VXCollectionProperty.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

class VAsset;
class VXAssetCollection;
class VXGraphicsAsset;

// Image and video are one kind for these searches (both are graphics assets).
int AssetSearchKind(int kind);

class AssetListIndex
{
public:
    using List = VXObjectCollectionProperty<VAsset>;

    // kind is compared after AssetSearchKind; 0 matches any kind.
    VAsset* FindByPath(const List& list, int kind, const std::filesystem::path& path);
    VAsset* FindByBaseName(const List& list, int kind, const std::string& baseName);
    // The first image-sequence graphics asset whose sequence format equals pattern.
    VXGraphicsAsset* FindSequenceByPattern(const List& list, const std::string& pattern);
    void Invalidate() { mList = nullptr; }
    size_t RebuildCount() const { return mRebuilds; }

private:
    enum KeyKind : char
    {
        Key_Path = 'p',
        Key_Base = 'b',
        Key_Sequence = 's',
    };
    static std::string MakeKey(KeyKind kind, int assetKind, const std::string& text);
    static bool Matches(VAsset* asset, KeyKind kind, int assetKind, const std::string& text);
    VAsset* Find(const List& list, KeyKind kind, int assetKind, const std::string& text);
    void Follow(const List& list);
    void Rebuild(const List& list);
    void IndexFrom(const List& list, size_t first);

    const List* mList = nullptr;
    size_t mSize = 0;
    VAsset* mFront = nullptr;
    VAsset* mBack = nullptr;
    size_t mRebuilds = 0;
    std::unordered_map<std::string, std::vector<size_t>> mPositions;  // in list order
};

class CollectionListIndex
{
public:
    using List = VXObjectCollectionProperty<VXAssetCollection>;

    // An index that lives while folders are moved between parents in place (the import's,
    // kept from drop to drop) checks each miss against the list; one made for a single pass
    // that moves no folder (the repository mirror's) may leave that to keep the pass linear.
    explicit CollectionListIndex(bool checkMissesAgainstList = true) : mCheckMisses(checkMissesAgainstList) {}

    // The first folder of the list with exactly this name (byte-wise) and this parent.
    VXAssetCollection* Find(const List& list, const std::string& name, const VXAssetCollection* parent);
    void Invalidate() { mList = nullptr; }
    size_t RebuildCount() const { return mRebuilds; }

private:
    static std::string MakeKey(const std::string& name, const VXAssetCollection* parent);
    void Follow(const List& list);
    void Rebuild(const List& list);
    void IndexFrom(const List& list, size_t first);

    bool mCheckMisses = true;
    const List* mList = nullptr;
    size_t mSize = 0;
    VXAssetCollection* mFront = nullptr;
    VXAssetCollection* mBack = nullptr;
    size_t mRebuilds = 0;
    std::unordered_map<std::string, std::vector<size_t>> mPositions;
};
