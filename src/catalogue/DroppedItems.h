// What a node window reads of an item dropped on it (an asset, a canvas, a stage object): the
// asset's kind and mode, the stage object's type and the content resolution. The assets and
// the stage fill these in at start-up; an empty one gives the stated default.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>

class VDragDropItem;

struct DroppedItemQueries
{
    // The asset kind bit of a dragged asset (2 graphics, 8 audio, ...). Default: 0.
    std::function<int32_t(VDragDropItem*)> assetKind;
    // The "Mode" of a graphics asset (4 a still image). Default: -1.
    std::function<int32_t(VDragDropItem*)> assetMode;
    // The stage-object type of a canvas or stage object. Default: -1.
    std::function<int32_t(VDragDropItem*)> actorType;
    // The content resolution of a canvas or stage object. Default: (0, 0).
    std::function<glm::ivec2(VDragDropItem*)> resolution;
};

DroppedItemQueries& GetDroppedItemQueries();
