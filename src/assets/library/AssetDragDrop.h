// Drops into asset collections: assets and asset collections dragged onto a collection move
// there, keeping the collection's lists in natural name order. Repository folders accept
// nothing, and a collection never moves into itself or below itself. Main thread.
#pragma once

class VAsset;
class VDragDropItem;
class VXAssetCollection;

// `collection` lies above `other` (walking other's parents).
bool IsAssetCollectionAncestorOf(const VXAssetCollection& collection, const VXAssetCollection* other);
// One member added, the list sorted, as one recorded change of the list.
void AddToCollectionSorted(VAsset& asset, VXAssetCollection& target);
void AddSubCollectionSorted(VXAssetCollection& collection, VXAssetCollection& target);
// An asset, an asset collection, or each of several items into the target.
void MoveIntoAssetCollection(VDragDropItem* item, VXAssetCollection& target);
