#include "core/object/VMovableElement.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonReaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>

float gMovableGridStep = 24.0f;

// Positions come from outside texts too (clipboards, files): a value beyond the int range
// saturates at its ends, and NaN gives 0, instead of an undefined conversion.
float SnapToGrid(float value)
{
    int g = SaturatingInt32(gMovableGridStep);
    if (g <= 0) g = 1;
    int v = SaturatingInt32(value);  // toward zero
    double snapped = std::floor(static_cast<double>(v) / g) * g;
    return static_cast<float>(SaturatingInt32(snapped));
}

VMovableElement::VMovableElement(uint32_t id, VXObjectType kind, const glm::vec3& position,
                                 const glm::vec3& size)
    : VXObject(id, kind),
      Position(this, 43, position, RecordPropertyChange, QueueLiveEditCallback),
      Size(this, 44, size, RecordPropertyChange, QueueLiveEditCallback),
      Rotation(this, 45, RecordPropertyChange, QueueLiveEditCallback),
      Hidden(this, 46, false, RecordPropertyChange),
      Locked(this, 48, false, RecordPropertyChange)
{
    AddProperty(&Position);
    AddProperty(&Size);
    AddProperty(&Rotation);
    AddProperty(&Hidden);
    AddProperty(&Locked);
}

void VMovableElement::BeginDrag()
{
    DragAnchorPosition = glm::vec2(Position.current.x, Position.current.y);
    DragAnchorSize = glm::vec2(Size.current.x, Size.current.y);
}

void FollowAppliedPlacement(VXObject& object)
{
    if (object.VXType == VXType_ViewportActor) return;
    if (auto* element = dynamic_cast<VMovableElement*>(&object)) element->BeginDrag();
}

glm::vec3 VMovableElement::DragBy(const glm::vec2& delta)
{
    // The anchor keeps the unsnapped motion, so small moves add up to a grid step.
    DragAnchorPosition += delta;
    *Position.ValuePtr() = glm::vec3(SnapToGrid(DragAnchorPosition.x), SnapToGrid(DragAnchorPosition.y), 0.0f);
    return Position.current;
}

glm::vec3 VMovableElement::ResizeBy(const glm::vec2& delta)
{
    DragAnchorSize += delta;
    *Size.ValuePtr() = glm::vec3(SnapToGrid(DragAnchorSize.x), SnapToGrid(DragAnchorSize.y), 0.0f);
    return Size.current;
}

void VMovableElement::SetSizeSnapped(const glm::vec2& size)
{
    DragAnchorSize = size;
    *Size.ValuePtr() = glm::vec3(SnapToGrid(size.x), SnapToGrid(size.y), 0.0f);
}

int64_t FadeTimer::NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FadeTimer::Start(bool risingFade, int32_t durationMs)
{
    frameCount = 0;
    active = true;
    startTime = NowNanoseconds();
    rising = risingFade;
    duration = std::max(0, durationMs);
}

bool FadeTimer::Update(bool& changed)
{
    if (!active) return false;
    return UpdateAt(NowNanoseconds(), changed);
}

bool FadeTimer::UpdateAt(int64_t nowNs, bool& changed)
{
    if (!active) return false;
    int64_t elapsed = (nowNs - startTime) / 1000000;
    if (elapsed >= duration)
    {
        value = rising ? 1.0f : 0.0f;
        active = false;
        offset = 0.0f;
        changed = true;
        return true;
    }
    changed = frameCount == 0;
    float e = static_cast<float>(elapsed) / static_cast<float>(duration);
    if (!rising) e = mode == 3 ? 1.0f : 1.0f - e;
    ++frameCount;
    value = std::clamp(e, 0.0f, 1.0f);
    return true;
}

SelectionHooks& GetSelectionHooks()
{
    static SelectionHooks hooks;
    return hooks;
}

bool SelectionContains(const std::vector<ViewportActor*>& list, const ViewportActor* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

void CollectionSelection::Add(VXObjectCollection* collection, bool recursive)
{
    if (!collection) return;
    const auto list = [this](VXObjectCollection& folder) {
        if (std::find(collections.begin(), collections.end(), &folder) == collections.end())
            collections.push_back(&folder);
    };
    if (!recursive)
    {
        list(*collection);
        return;
    }
    WalkFolderTree(collection, list, [this](VXObjectCollection& folder) {
        for (ViewportActor* object : folder.Children.items)
        {
            if (!object || SelectionContains(objects, object)) continue;
            objects.push_back(object);
            if (GetSelectionHooks().setSelected) GetSelectionHooks().setSelected(object);
        }
    });
}
