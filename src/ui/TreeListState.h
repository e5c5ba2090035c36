// The keyboard and range state of one list of outliner rows, and its filter text. The rows stamp
// it while they are drawn; the list's owner clamps it once all rows are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

class VXItemCollection;

struct TreeListState
{
    // A row or a key changed the range this frame: the owner keeps it instead of clamping it.
    bool changed = false;
    // The row a plain click or arrow stamped, and the row a Shift click or arrow moved to; -1
    // while nothing was stamped.
    int32_t anchorRow = -1;
    int32_t rangeEndRow = -1;
    // While set, every row whose counter lies between anchorRow and rangeEndRow (either order)
    // is selected as it is drawn, and the other rows are deselected.
    bool rangeActive = false;
    // Rows drawn so far in this frame; a row's counter is the value when it is drawn.
    int32_t rowCounter = 0;
    // The folders whose rows this pass over the list drew, and the frame of that pass: a folder
    // that several folders' lists hold gets one row.
    std::unordered_set<const VXItemCollection*> foldersDrawn;
    int32_t foldersFrame = -1;
    // The search field takes the keyboard at its next draw.
    bool filterChanged = false;
    std::string filterText;

    // Starts a pass over the list's rows.
    void BeginRows()
    {
        rowCounter = 0;
        foldersDrawn.clear();
    }
    // True the first time the folder's row is asked for in this pass; a new frame is a new pass.
    bool FirstRowOfFolder(const VXItemCollection* folder, int32_t frame)
    {
        if (frame != foldersFrame)
        {
            foldersFrame = frame;
            foldersDrawn.clear();
        }
        return foldersDrawn.insert(folder).second;
    }
    // What a selection at the row being drawn does to the state: with Shift the range ends here
    // and is kept, otherwise the anchor moves here.
    void StampRow(bool shift)
    {
        if (shift)
        {
            rangeEndRow = rowCounter;
            rangeActive = true;
            changed = true;
        }
        else
        {
            anchorRow = rowCounter;
        }
    }
    // After the rows: unless something changed the range this frame, both ends are held inside
    // the rows drawn and the range ends; otherwise the change is taken.
    void ClampAfterRows()
    {
        if (changed)
        {
            changed = false;
            return;
        }
        // With no row drawn the range is [0, 0], never an inverted one.
        const int32_t last = rowCounter > 0 ? rowCounter - 1 : 0;
        anchorRow = anchorRow < 0 ? 0 : (anchorRow > last ? last : anchorRow);
        rangeEndRow = rangeEndRow < 0 ? 0 : (rangeEndRow > last ? last : rangeEndRow);
        rangeActive = false;
    }
};
