// A dragged asset, canvas, stage object or device node dropped on layers: which of the layers'
// reference variables take it, by their data type and what they accept.
#include "timeline/TimelineAdding.h"

#include "core/object/VXItemCollection.h"
#include "variables/ObjectReferenceVariables.h"

#include <algorithm>

namespace
{
constexpr int kDragAsset = 1;
constexpr int kDragCanvas = 2;
constexpr int kDragStageObject = 3;
constexpr int kDragDevice = 10;

// The stage-object types a mapping variable renders into.
bool IsMappingTarget(int actorType)
{
    return actorType == 1 || actorType == 3 || actorType == 4 || actorType == 6 || actorType == 12;
}

bool AcceptsType(const std::vector<int32_t>& accepted, int type)
{
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), type) != accepted.end();
}

int Ask(const std::function<int(VDragDropItem*)>& hook, VDragDropItem* item) { return hook ? hook(item) : -1; }

// Stores the object as an undoable edit; true when the variable holds it afterwards (its input
// refuses objects of classes it cannot hold).
template <class V>
bool Store(V& variable, VXObject* object)
{
    variable.SetObject(object, false);
    return variable.Object() == object;
}
} // namespace

bool TakeDroppedReference(VVariable& variable, VDragDropItem* item)
{
    VXObject* object = dynamic_cast<VXObject*>(item);
    if (!object) return false;
    const TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    switch (item->DragKind)
    {
    case kDragAsset:
        if (auto* v = dynamic_cast<VAssetVariable*>(&variable))
        {
            const int kind = Ask(hooks.assetKindOf, item);
            if (kind <= 0 || (v->Pin()->filter & kind) == 0) return false;
            // As a pick: the reference with a change record, both change counters moved on.
            v->Pin()->Pick(object);
            return v->Asset() == object;
        }
        return false;
    case kDragCanvas:
        if (auto* v = dynamic_cast<VCanvasVariable*>(&variable)) return Store(*v, object);
        if (auto* v = dynamic_cast<VXMappingVariable*>(&variable)) return Store(*v, object);
        return false;
    case kDragStageObject:
    {
        const int type = Ask(hooks.actorTypeOf, item);
        if (auto* v = dynamic_cast<VFullElementVariable*>(&variable))
            return AcceptsType(v->Pin()->acceptedTypes, type) && Store(*v, object);
        if (auto* v = dynamic_cast<VXMappingVariable*>(&variable)) return IsMappingTarget(type) && Store(*v, object);
        return false;
    }
    case kDragDevice:
        if (auto* v = dynamic_cast<VDeviceVariable*>(&variable))
            return AcceptsType(v->Pin()->acceptedDeviceTypes, Ask(hooks.deviceTypeOf, item)) && Store(*v, object);
        return false;
    default: return false;
    }
}
