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

// A payload of several items (kind 5) belongs to the record and is deleted when it is replaced
// or cleared; any other payload is the dragged object itself.
struct DragDropRecord
{
    int32_t sourceWindow = -1;
    VDragDropItem* payload = nullptr;
    // The stage-object type (and variant) dragged out of the viewport toolbar; -1 when none.
    int32_t newObjectType = -1;
    int32_t newObjectVariant = -1;
    // Set by the DMX window while a DMX address is dragged; -1 when none.
    int32_t dmxUniverse = -1;
    int32_t dmxChannel = -1;
    // The timeline lane being reordered; -1 when none.
    int32_t laneIndex = -1;
    // The left button was released while the record was set.
    bool released = false;
    // Indices a drag is aimed at, -1 for none; the third holds the index-manager slot.
    std::array<int32_t, 3> targets{-1, -1, -1};
};

DragDropRecord& DragDropState();
// Deletes a collection payload the record holds, then stores item and window. The integers
// and the released flag stay as they are.
void SetDragPayload(VDragDropItem* item, int32_t sourceWindow = -1);
// Deletes a collection payload and empties the payload, the new-object type, the DMX
// address, the lane, the released flag and every target index.
void ClearDragPayload();
// Deletes a collection payload (the pointer is left for the caller to overwrite).
void DeleteCollectionPayload();
// An item that is going (removed by an undo, a project reset or a peer's record while the
// button is still down) leaves the drag: a payload that is the item becomes none, a collection
// payload loses it and keeps the others. Called by every draggable's destructor.
void ForgetDragItem(const VDragDropItem* item);
// A place that keeps a dropped item past the drop (a popup asking what to make of it): the item
// going sets it to null, as it leaves the drag. The place must last as long as the process.
void WatchDroppedItemSlot(VDragDropItem** slot);
// The payload, or the first item of a collection payload; null when there is none.
VDragDropItem* GetFirstDragItem();
// A timeline (kind 9) is being dragged.
bool IsDraggingTimeline();
// The end of every main-window frame: a record released in an earlier frame is cleared, then
// a release of the left button in this frame marks the record, so that a drop target can
// still read the payload during the whole frame after the release.
void EndDragFrame(bool leftButtonReleasedThisFrame);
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

// Snapping a dragged time to the nearest of some candidate times.
struct TimeSnapRecord
{
    bool snapped = false;
    bool held = false;
    float time = 0.0f;
    int32_t reserved = 0;
    float target = 0.0f;
};
// The "Snapping" preference in screen pixels (default 16), as the start-up sets it.
int TimeSnappingPixels();
void SetTimeSnappingPixels(int pixels);
// The candidate nearest to time that is closer than TimeSnappingPixels() / pixelsPerUnit wins
// (ties keep the first): snap.time and snap.target become it and the result is true. Without
// a winner the result is snapped or held as the record held them. snap.time is set to time
// first.
bool SnapToNearest(float time, std::vector<float> candidates, float pixelsPerUnit, TimeSnapRecord& snap);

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
