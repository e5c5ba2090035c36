// The asset details section of the assets window: a summary line for several selected items,
// or the thumbnail, name, presence and type of one asset, or the name of one collection.
#pragma once

#include <functional>
#include <vector>

class VAsset;
class VXAssetCollection;

// What the details take from the stage, which fills it in at start-up: the inspector field
// that gives the asset its DMX collection and index. Empty: no field.
struct AssetDetailsLinks
{
    std::function<void(VAsset& asset)> drawDmxIndexField;
};
AssetDetailsLinks& GetAssetDetailsLinks();

// Drawn each frame the assets window shows, from its selection (selection order).
void DrawAssetDetails(const std::vector<VAsset*>& assets, const std::vector<VXAssetCollection*>& collections);

// The icon of the atlas that stands for an asset kind; a video without a thumbnail picks one of
// two by its source type. -1 for kinds without an icon.
int AssetKindIcon(int kind, bool imageSequenceSource);
