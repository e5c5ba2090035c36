#include "assets/library/AssetIndex.h"

#include "assets/AssetKinds.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"

#include <algorithm>

int AssetSearchKind(int kind) { return kind == AssetKind_Image ? AssetKind_Video : kind; }

// ---- assets ---------------------------------------------------------------------------------

std::string AssetListIndex::MakeKey(KeyKind kind, int assetKind, const std::string& text)
{
    std::string key;
    key.reserve(text.size() + 8);
    key += static_cast<char>(kind);
    key += std::to_string(AssetSearchKind(assetKind));
    key += '|';
    key += text;
    return key;
}

bool AssetListIndex::Matches(VAsset* asset, KeyKind kind, int assetKind, const std::string& text)
{
    if (!asset) return false;
    if (assetKind != 0 && AssetSearchKind(asset->Type) != AssetSearchKind(assetKind)) return false;
    switch (kind)
    {
    case Key_Path:
    {
        if (asset->currentPath.string() == text) return true;
        for (VXAssetVersion* version : asset->Versions)
            if (version && version->Path.Value().string() == text) return true;
        return false;
    }
    case Key_Base: return asset->baseName == text;
    case Key_Sequence:
    {
        auto* graphics = dynamic_cast<VXGraphicsAsset*>(asset);
        return graphics && graphics->IsImageSequence() && graphics->format == text;
    }
    }
    return false;
}

void AssetListIndex::IndexFrom(const List& list, size_t first)
{
    const auto& items = list.Items();
    for (size_t i = first; i < items.size(); ++i)
    {
        VAsset* asset = items[i];
        if (!asset) continue;
        // Every asset is entered under its own kind and under "any kind" (0).
        // The stored paths are the file in use and every version's own path (the file in use
        // is empty while the file is missing).
        std::vector<std::string> paths;
        if (!asset->currentPath.empty()) paths.push_back(asset->currentPath.string());
        for (VXAssetVersion* version : asset->Versions)
            if (version && !version->Path.Value().empty())
            {
                std::string p = version->Path.Value().string();
                if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(std::move(p));
            }
        for (int kind : {AssetSearchKind(asset->Type), 0})
        {
            for (const std::string& p : paths) mPositions[MakeKey(Key_Path, kind, p)].push_back(i);
            mPositions[MakeKey(Key_Base, kind, asset->baseName)].push_back(i);
        }
        if (auto* graphics = dynamic_cast<VXGraphicsAsset*>(asset); graphics && graphics->IsImageSequence())
            mPositions[MakeKey(Key_Sequence, 0, graphics->format)].push_back(i);
    }
    mSize = items.size();
    mFront = items.empty() ? nullptr : items.front();
    mBack = items.empty() ? nullptr : items.back();
}

void AssetListIndex::Rebuild(const List& list)
{
    ++mRebuilds;
    mPositions.clear();
    mList = &list;
    IndexFrom(list, 0);
}

void AssetListIndex::Follow(const List& list)
{
    const auto& items = list.Items();
    bool appendedOnly = mList == &list && items.size() >= mSize &&
                        (mSize == 0 || (items.front() == mFront && items[mSize - 1] == mBack));
    if (!appendedOnly) Rebuild(list);
    else if (items.size() > mSize) IndexFrom(list, mSize);
}

VAsset* AssetListIndex::Find(const List& list, KeyKind kind, int assetKind, const std::string& text)
{
    Follow(list);
    const std::string key = MakeKey(kind, assetKind, text);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        auto it = mPositions.find(key);
        if (it == mPositions.end()) return nullptr;
        const auto& items = list.Items();
        bool stale = false;
        for (size_t pos : it->second)
        {
            if (pos < items.size() && Matches(items[pos], kind, assetKind, text)) return items[pos];
            stale = true;  // moved, replaced or renamed since it was indexed
            break;
        }
        if (!stale) return nullptr;
        Rebuild(list);
    }
    return nullptr;
}

VAsset* AssetListIndex::FindByPath(const List& list, int kind, const std::filesystem::path& path)
{
    return Find(list, Key_Path, kind, path.string());
}

VAsset* AssetListIndex::FindByBaseName(const List& list, int kind, const std::string& baseName)
{
    return Find(list, Key_Base, kind, baseName);
}

VXGraphicsAsset* AssetListIndex::FindSequenceByPattern(const List& list, const std::string& pattern)
{
    return dynamic_cast<VXGraphicsAsset*>(Find(list, Key_Sequence, 0, pattern));
}

// ---- folders --------------------------------------------------------------------------------

std::string CollectionListIndex::MakeKey(const std::string& name, const VXAssetCollection* parent)
{
    std::string key = std::to_string(reinterpret_cast<uintptr_t>(parent));
    key += '|';
    key += name;
    return key;
}

void CollectionListIndex::IndexFrom(const List& list, size_t first)
{
    const auto& items = list.Items();
    for (size_t i = first; i < items.size(); ++i)
        if (VXAssetCollection* c = items[i]) mPositions[MakeKey(c->Name.Text(), c->Parent.Value())].push_back(i);
    mSize = items.size();
    mFront = items.empty() ? nullptr : items.front();
    mBack = items.empty() ? nullptr : items.back();
}

void CollectionListIndex::Rebuild(const List& list)
{
    ++mRebuilds;
    mPositions.clear();
    mList = &list;
    IndexFrom(list, 0);
}

void CollectionListIndex::Follow(const List& list)
{
    const auto& items = list.Items();
    bool appendedOnly = mList == &list && items.size() >= mSize &&
                        (mSize == 0 || (items.front() == mFront && items[mSize - 1] == mBack));
    if (!appendedOnly) Rebuild(list);
    else if (items.size() > mSize) IndexFrom(list, mSize);
}

VXAssetCollection* CollectionListIndex::Find(const List& list, const std::string& name,
                                             const VXAssetCollection* parent)
{
    Follow(list);
    const std::string key = MakeKey(name, parent);
    const auto& items = list.Items();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        auto it = mPositions.find(key);
        if (it == mPositions.end()) break;
        size_t pos = it->second.front();
        VXAssetCollection* c = pos < items.size() ? items[pos] : nullptr;
        if (c && name == c->Name.Text() && c->Parent.Value() == parent) return c;
        Rebuild(list);
    }
    // A folder moved into another one (a drag in the assets window, its undo, a peer's record)
    // keeps its place in the list, so the index still has it under its old parent. A miss is
    // therefore checked against the list itself; folders are few beside their files, and a
    // drop lists a folder from disk for every one it looks up.
    if (!mCheckMisses) return nullptr;
    for (VXAssetCollection* c : items)
        if (c && c->Parent.Value() == parent && name == c->Name.Text())
        {
            Rebuild(list);
            return c;
        }
    return nullptr;
}
