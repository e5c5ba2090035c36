// The one drag-and-drop record of the editor: what is being dragged (an item or a collection
// of items), from which window, the DMX address the DMX window drags, and the slots a drag is
// aimed at. Main thread only.
#pragma once

#include <array>
#include <cstdint>

class VDragDropItem;

struct DragDropRecord
{
    int32_t sourceWindow = -1;
    VDragDropItem* payload = nullptr;
    // Set by the DMX window while a DMX address is dragged; -1 when none.
    int32_t dmxUniverse = -1;
    int32_t dmxChannel = -1;
    // Indices a drag is aimed at, -1 for none; the third holds the index-manager slot.
    std::array<int32_t, 3> targets{-1, -1, -1};
};

DragDropRecord& DragDropState();
void SetDragPayload(VDragDropItem* item, int32_t sourceWindow = -1);
// Empties the payload, the DMX address and every target index.
void ClearDragPayload();
// A drag runs while there is a payload or any target index is set.
bool IsDragActive();
// A DMX address is being dragged (both values set).
bool IsDmxAddressDragged();
