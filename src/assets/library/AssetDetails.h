// The asset details section of the assets window: a summary line for several selected items,
// or the thumbnail, name, presence and type of one asset, or the name of one collection.
#pragma once

#include <vector>

class VAsset;
class VXAssetCollection;

// Drawn each frame the assets window shows, from its selection (selection order).
void DrawAssetDetails(const std::vector<VAsset*>& assets, const std::vector<VXAssetCollection*>& collections);

// The icon of the atlas that stands for an asset kind; a video without a thumbnail picks one of
// two by its source type. -1 for kinds without an icon.
int AssetKindIcon(int kind, bool imageSequenceSource);
