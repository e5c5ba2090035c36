// The project manager's asset selection and the asset browser's search: "Select unused",
// "Select missing", selecting a collection with its contents, the search filter, and
// "Remove missing" (the member functions are declared with the project manager).
#pragma once

#include <cstdint>

class ProjectManager;
class VXAssetCollection;

// The assets window's keyboard cursor over the rows of the asset tree.
struct AssetTreeCursor
{
    int32_t rowCounter = 0;  // reset before the tree is drawn, counts the rows drawn
    int32_t cursorRow = 0;
    int32_t rangeEndRow = 0;
    bool range = false;
    bool movedThisFrame = false;
};

// Empties every editor selection: the Objects window, the timelines' elements, the asset
// selection, the output maps, the global variables and the canvas maps, in that order.
void ClearAllSelections(ProjectManager& manager);
void SelectUnusedAssets();
void SelectMissingAssets();
// resetCursor may be null (taken as false).
void ApplyAssetSearchFilter(const bool* resetCursor);
void MarkCollectionChainVisible(VXAssetCollection* collection);
