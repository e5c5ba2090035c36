// The one drag-and-drop record of the editor: what is being dragged (an item or a collection
// of items), from which window, the DMX address the DMX window drags, and the slots a drag is
// aimed at. Main thread only.
#pragma once

#include "core/object/VXItemCollection.h"
#include "core/util/UniqueId.h"

#include <array>
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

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
bool HasFirstDropTarget();
bool HasSecondDropTarget();
bool HasThirdDropTarget();
void SetThirdDropTarget(int32_t index);

// The payload when several objects are dragged at once; the items are not owned.
class VDragDropItemCollection : public VDragDropItem
{
public:
    explicit VDragDropItemCollection(std::vector<VDragDropItem*> items);
    ~VDragDropItemCollection() override;
    VDragDropItemCollection(const VDragDropItemCollection&) = delete;
    VDragDropItemCollection& operator=(const VDragDropItemCollection&) = delete;
    std::string GetDragLabel() override;

    char uniqueId[kUniqueIdLength + 1] = {};
    std::vector<VDragDropItem*> items;
};

// The editors' drag tracker: where a mouse drag started, where it is now and from which
// window. A press becomes a drag once the pointer is more than 10 pixels from its start.
struct DragTracker
{
    const void* sourceWindow = nullptr;
    glm::vec2 start{0.0f};
    glm::vec2 current{0.0f};
};
DragTracker& EditorDragTracker();
void BeginDragTracking(const void* window, const glm::vec2& point);
bool IsDragTrackingActive();
bool IsDragBeyondThreshold();

// The text-edit record of the editors' rename fields.
struct TextEditRecord
{
    std::wstring wide;
    int32_t counter = 0;
    int32_t editedIndex = -1;
    std::string narrow;
};
void ResetTextEditState(TextEditRecord& record);

// Calls a stored callback once and drops it.
void RunAndClear(std::function<void()>& callback);
