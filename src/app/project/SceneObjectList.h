// The project's assets as one list: those of the asset repository first, then those kept
// outside it, optionally only of one kind.
#pragma once

#include <vector>

class VAsset;

// The kind value that means every asset (the kinds but images added together; images are
// included all the same).
constexpr int kAllAssetKinds = 1278;

// kAllAssetKinds replaces the list with every asset; any other kind appends the assets of
// exactly that kind (the list is not emptied first). The size of the list; 0 without a scene.
int CollectSceneObjects(std::vector<VAsset*>& out, int kind);

// The scene's asset warnings, appended to the viewport's warning list: for a repository asset
// whose file is found the kinds it reports; for an asset kept outside the repository the
// "outside asset repository" kind, then, when its file is found, the kinds it reports. Each
// entry carries the asset's name.
void CollectSceneAssetWarnings();
