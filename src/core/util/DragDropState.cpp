// The process-wide drag-and-drop record.
#include "core/util/DragDropState.h"

DragDropRecord& DragDropState()
{
    static DragDropRecord record;
    return record;
}

void SetDragPayload(VDragDropItem* item, int32_t sourceWindow)
{
    DragDropRecord& r = DragDropState();
    r.payload = item;
    r.sourceWindow = sourceWindow;
}

void ClearDragPayload() { DragDropState() = DragDropRecord{}; }

bool IsDragActive()
{
    const DragDropRecord& r = DragDropState();
    if (r.payload) return true;
    for (int32_t t : r.targets)
        if (t != -1) return true;
    return false;
}

bool IsDmxAddressDragged()
{
    const DragDropRecord& r = DragDropState();
    return r.dmxUniverse >= 0 && r.dmxChannel >= 0;
}
