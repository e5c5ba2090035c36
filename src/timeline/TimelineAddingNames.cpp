// The default names of new layers: from a dropped item's kind and name, else "Layer n".
#include "timeline/TimelineAdding.h"

#include "core/object/VXItemCollection.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/DragDropState.h"
#include "core/util/StringHelpers.h"

#include <cstdint>
#include <cstdio>

namespace
{
// Drag kinds of the items dropped on a lane.
constexpr int32_t kNamingDragAsset = 1;
constexpr int32_t kNamingDragCanvas = 2;
constexpr int32_t kNamingDragStageObject = 3;
constexpr int32_t kNamingDragDevice = 10;

// The format value of a still-image picture asset.
constexpr int kStillImageFormat = 4;
// Asset kinds a layer is named after: video, audio, Notch blocks and TouchDesigner files.
bool IsNamedAssetKind(int kind) { return kind == 2 || kind == 8 || kind == 32 || kind == 1024; }
// Stage-object types that are mappings: canvas, video screen, thrower, projector, fixture and
// 3D model.
bool IsMappingType(int type) { return type == 0 || type == 1 || type == 3 || type == 4 || type == 6 || type == 12; }
} // namespace

TimelineAddingHooks& GetTimelineAddingHooks()
{
    static TimelineAddingHooks hooks;
    return hooks;
}

std::string DroppedLayerName(const char* prefix, const std::string& name)
{
    if (name.empty()) return "";
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, "%s%s", prefix, name.c_str());
    std::string text = buffer;
    // A layer name holds at most 31 characters.
    if (text.size() >= 29) text = CutTextAtCharacter(text, 28) + "...";
    return text;
}

std::string NewLayerName(VDragDropItem* item, size_t layerCount)
{
    std::string name;
    // Several items dropped together name their layer after the first of them.
    if (auto* several = dynamic_cast<VDragDropItemCollection*>(item))
        item = several->items.empty() ? nullptr : several->items.front();
    if (item)
    {
        const TimelineAddingHooks& hooks = GetTimelineAddingHooks();
        switch (item->DragKind)
        {
        case kNamingDragAsset:
        {
            // Every picture asset is of the video kind; a still image among them is named as an
            // image, by number.
            const int kind = hooks.assetKindOf ? hooks.assetKindOf(item) : -1;
            const bool still = kind == 2 && hooks.assetFormatOf && hooks.assetFormatOf(item) == kStillImageFormat;
            if (IsNamedAssetKind(kind) && !still) name = DroppedLayerName("(Asset)", item->GetDragLabel());
            break;
        }
        case kNamingDragStageObject:
        {
            const int type = hooks.actorTypeOf ? hooks.actorTypeOf(item) : -1;
            name = DroppedLayerName(IsMappingType(type) ? "(Mapping)" : "(Actor)", item->GetDragLabel());
            break;
        }
        case kNamingDragCanvas: name = DroppedLayerName("(Canvas)", item->GetDragLabel()); break;
        case kNamingDragDevice: name = DroppedLayerName("(Device)", item->GetDragLabel()); break;
        default: break;
        }
    }
    if (name.empty())
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "Layer %zu", layerCount + 1);
        name = buffer;
    }
    return name;
}

