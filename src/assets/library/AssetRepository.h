// The asset repository mirror: a folder on disk (the file watcher's root) whose base folders,
// sub-folders and media files are mirrored as repository collections and repository assets.
// The passes are AssetManager::SyncAssetRepository and ApplyRepositoryTree; this header
// holds the reset's removal of every asset and collection.
#pragma once

// Removes every asset and collection of the project and of the repository (project reset).
void RemoveAllAssets();
