/*
 * Changes the parent and child links of assets and asset collections when they are dropped onto a
 * collection. A drop enters at MoveIntoAssetCollection, which picks the move by the item's
 * DragKind. Each move first turns away what may not or need not move, then takes the member out of
 * its old parent's list, sets its parent and adds it to the target's list in name order. A
 * member's parent and the parent's list describe the same link from two ends, so both have to
 * change together.
 */
#include "assets/library/AssetDragDrop.h"

#include "assets/VAsset.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/StringHelpers.h"

#include <algorithm>

namespace
{
constexpr int kAssetKind = 1;
constexpr int kSeveralKind = 5;
constexpr int kAssetCollectionKind = 6;

bool IsRepositoryFolder(const VXAssetCollection& c) { return !c.RepositoryPath.empty(); }

// Does not look for duplicates: a caller that must not list a member twice checks first, as both
// moves do.
template <class T, class Name>
void AddSorted(VXObjectCollectionProperty<T>& list, T* member, Name name)
{
    // Sorting a copy lets the list change once. The whole list is sorted again, and because the
    // sort is stable, a new member goes after existing ones of equal name.
    std::vector<T*> sorted = list.Items();
    sorted.push_back(member);
    std::stable_sort(sorted.begin(), sorted.end(), [&](T* a, T* b) { return NaturalNameLess(name(a), name(b)); });
    list.BeginChange();
    list.items = sorted;
    list.EndChange();
}

// Removes the first occurrence only; false means the member was not listed and the list is
// unchanged.
template <class T>
bool EraseMember(VXObjectCollectionProperty<T>& list, T* member)
{
    const auto& items = list.Items();
    const auto at = std::find(items.begin(), items.end(), member);
    if (at == items.end()) return false;
    list.Erase(static_cast<size_t>(at - items.begin()));
    return true;
}

void MoveAsset(VAsset& asset, VXAssetCollection& target)
{
    if (asset.Repo) return;
    const auto& children = target.Children.Items();
    // Already a member: adding it again would list it twice, so only the label is refreshed.
    if (std::find(children.begin(), children.end(), &asset) != children.end())
    {
        target.UpdateLabel();
        return;
    }
    if (VXAssetCollection* old = asset.Parent.current)
        if (EraseMember(old->Children, &asset)) old->UpdateLabel();
    AddToCollectionSorted(asset, target);
    if (InTransaction())
        asset.Parent.Set(&target, PropFlag_Edit);
    else
        asset.Parent.SetSilently(&target);
    target.UpdateLabel();
}

void MoveCollection(VXAssetCollection& moved, VXAssetCollection& target)
{
    const auto& subs = target.Collections.Items();
    // Must run before any link changes, since the ancestor test walks the current parents. With A
    // above B, dropping A onto B would otherwise close a loop.
    if (&moved == &target || IsRepositoryFolder(moved) || IsAssetCollectionAncestorOf(moved, &target) ||
        std::find(subs.begin(), subs.end(), &moved) != subs.end())
        return;
    if (VXAssetCollection* old = moved.Parent.current)
    {
        EraseMember(old->Collections, &moved);
        old->UpdateLabel();
    }
    moved.Parent.Set(&target, PropFlag_Edit);
    AddSubCollectionSorted(moved, target);
    target.UpdateLabel();
}
}  // namespace

bool IsAssetCollectionAncestorOf(const VXAssetCollection& collection, const VXAssetCollection* other)
{
    if (!other) return false;
    size_t steps = 0;  // a broken, cyclic chain ends the walk
    for (const VXAssetCollection* at = other->Parent.current; at && steps < 4096; at = at->Parent.current, ++steps)
    {
        // Reaching the collection's own parent first means the walk came up another branch. With B
        // and D both under A, asking whether B lies above D stops at A with false.
        if (at == collection.Parent.current) return false;
        if (at == &collection) return true;
    }
    return false;
}

void AddToCollectionSorted(VAsset& asset, VXAssetCollection& target)
{
    AddSorted(target.Children, &asset, [](VAsset* a) { return std::string_view(a->Name.Text()); });
}

void AddSubCollectionSorted(VXAssetCollection& collection, VXAssetCollection& target)
{
    AddSorted(target.Collections, &collection, [](VXAssetCollection* c) { return std::string_view(c->Name.Text()); });
}

void MoveIntoAssetCollection(VDragDropItem* item, VXAssetCollection& target)
{
    if (!item || IsRepositoryFolder(target)) return;
    switch (item->DragKind)
    {
    case kAssetKind:
        if (auto* asset = dynamic_cast<VAsset*>(item)) MoveAsset(*asset, target);
        break;
    case kAssetCollectionKind:
        if (auto* c = dynamic_cast<VXAssetCollection*>(item)) MoveCollection(*c, target);
        break;
    // The cast below is unchecked and relies on this kind alone. Entries that are null or of
    // another kind, including a nested group, are skipped.
    case kSeveralKind:
    {
        // What goes along inside a dragged collection stays in it (a collection's click selects
        // what it holds); decided before anything moves.
        const std::vector<VDragDropItem*> items = static_cast<VDragDropItemCollection*>(item)->items;
        std::vector<VXAssetCollection*> collections;
        std::vector<VAsset*> assets;
        for (VDragDropItem* one : items)
        {
            if (!one) continue;
            if (auto* c = one->DragKind == kAssetCollectionKind ? dynamic_cast<VXAssetCollection*>(one) : nullptr)
            {
                if (!MovesWithDraggedFolder(c->Parent.current, items, target)) collections.push_back(c);
            }
            else if (auto* asset = one->DragKind == kAssetKind ? dynamic_cast<VAsset*>(one) : nullptr)
            {
                if (!MovesWithDraggedFolder(asset->Parent.current, items, target)) assets.push_back(asset);
            }
        }
        for (VXAssetCollection* c : collections) MoveCollection(*c, target);
        for (VAsset* asset : assets) MoveAsset(*asset, target);
        break;
    }
    default:
        break;
    }
}
