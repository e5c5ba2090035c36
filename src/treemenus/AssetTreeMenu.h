// The right-click menu of the asset tree in the Assets window, asked for through
// GetAssetTreeMenu(): usage, data, missing files, the shell's folder and deletion of the
// selected assets and asset collections, and the modal that lists where an asset is used.
#pragma once

// Once per frame from the Assets window, whether or not the menu is open: runs requested
// actions, opens the menu when asked, draws it, its new-collection popup and the usage modal.
void DrawAssetsTreeContextMenu();

// The project manager's per-frame step: the menu may act again.
void ClearAssetTreeMenuActed();
