// The process-wide drag-and-drop record.
#include "core/util/DragDropState.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <utility>
#include <vector>

DragDropRecord& DragDropState()
{
    static DragDropRecord record;
    return record;
}

namespace
{
constexpr int32_t kSeveralItemsKind = 5;

// Never destroyed: a draggable that is a static of its own may go after every other static.
std::vector<VDragDropItem**>& WatchedSlots()
{
    static auto* slots = new std::vector<VDragDropItem**>;
    return *slots;
}
}

void WatchDroppedItemSlot(VDragDropItem** slot)
{
    std::vector<VDragDropItem**>& slots = WatchedSlots();
    if (slot && std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

void DeleteCollectionPayload()
{
    DragDropRecord& r = DragDropState();
    if (r.payload && r.payload->DragKind == kSeveralItemsKind) delete r.payload;
}

void SetDragPayload(VDragDropItem* item, int32_t sourceWindow)
{
    DragDropRecord& r = DragDropState();
    if (r.payload != item) DeleteCollectionPayload();
    r.payload = item;
    r.sourceWindow = sourceWindow;
}

void ClearDragPayload()
{
    DeleteCollectionPayload();
    DragDropState() = DragDropRecord{};
}

void ForgetDragItem(const VDragDropItem* item)
{
    if (!item) return;
    for (VDragDropItem** slot : WatchedSlots())
        if (*slot == item) *slot = nullptr;
    DragDropRecord& r = DragDropState();
    if (!r.payload) return;
    if (r.payload == item)
    {
        // The record's own collection payload being deleted comes here too: it is only let go.
        r.payload = nullptr;
        return;
    }
    if (r.payload->DragKind == kSeveralItemsKind)
        std::erase(static_cast<VDragDropItemCollection*>(r.payload)->items, item);
}

VDragDropItem* GetFirstDragItem()
{
    VDragDropItem* p = DragDropState().payload;
    if (!p || p->DragKind != kSeveralItemsKind) return p;
    const auto& items = static_cast<VDragDropItemCollection*>(p)->items;
    return items.empty() ? nullptr : items.front();
}

bool IsDraggingTimeline()
{
    const VDragDropItem* p = DragDropState().payload;
    return p && p->DragKind == 9;
}

void EndDragFrame(bool leftButtonReleasedThisFrame)
{
    if (DragDropState().released) ClearDragPayload();
    // Only a running drag is marked: a release with nothing held must not clear a drag that
    // starts in the next frame.
    const DragDropRecord& r = DragDropState();
    const bool held = IsDragActive() || r.newObjectType != -1 || r.dmxUniverse != -1 || r.laneIndex != -1;
    if (leftButtonReleasedThisFrame && held) DragDropState().released = true;
}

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

bool HasFirstDropTarget() { return DragDropState().targets[0] != -1; }
bool HasSecondDropTarget() { return DragDropState().targets[1] != -1; }
bool HasThirdDropTarget() { return DragDropState().targets[2] != -1; }
void SetThirdDropTarget(int32_t index) { DragDropState().targets[2] = index; }

// ---- several items ----------------------------------------------------------------------------

VDragDropItemCollection::VDragDropItemCollection(std::vector<VDragDropItem*> dragged)
    : VDragDropItem(5), items(std::move(dragged))
{
    GenerateUniqueId(uniqueId);
}

VDragDropItemCollection::~VDragDropItemCollection() { ReleaseUniqueId(uniqueId); }

std::string VDragDropItemCollection::GetDragLabel()
{
    return std::to_string(items.size()) + " items";
}

// ---- snapping of dragged times----------------------------------------------------------------

namespace
{
int gSnappingPixels = 16;
}  // namespace

int TimeSnappingPixels() { return gSnappingPixels; }
void SetTimeSnappingPixels(int pixels) { gSnappingPixels = pixels; }

bool SnapToNearest(float time, std::vector<float> candidates, float pixelsPerUnit, TimeSnapRecord& snap)
{
    snap.time = time;
    snap.reserved = 0;
    const float threshold = pixelsPerUnit > 0.0f ? static_cast<float>(gSnappingPixels) / pixelsPerUnit : 0.0f;
    const float* winner = nullptr;
    float best = threshold;
    for (const float& c : candidates)
    {
        const float d = std::fabs(time - c);
        if (d < best && (!winner || d < std::fabs(time - *winner)))
        {
            winner = &c;
            best = d;
        }
    }
    if (!winner) return snap.snapped || snap.held;
    snap.target = snap.time = *winner;
    snap.snapped = true;
    return true;
}

// ---- drag tracker -----------------------------------------------------------------------------

DragTracker& EditorDragTracker()
{
    static DragTracker tracker;
    return tracker;
}

void BeginDragTracking(const void* window, const glm::vec2& point)
{
    DragTracker& t = EditorDragTracker();
    t.sourceWindow = window;
    t.start = point;
    t.current = point;
}

bool IsDragTrackingActive() { return EditorDragTracker().sourceWindow != nullptr; }

bool IsDragBeyondThreshold()
{
    const DragTracker& t = EditorDragTracker();
    return glm::distance(t.start, t.current) > 10.0f;
}

void ResetTextEditState(TextEditRecord& record) { record = TextEditRecord{}; }

void RunAndClear(std::function<void()>& callback)
{
    std::function<void()> once = std::move(callback);
    callback = nullptr;
    if (once) once();
}
