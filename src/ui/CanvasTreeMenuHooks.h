// What the canvas tree's context menu asks of the canvas maps: its "Duplicate" entries copy the
// selected canvases and canvas folders and paste the copies at once. Unset until the canvas
// maps' clipboard fills it; until then the entries only log that duplicating is not available.
#pragma once

#include <functional>

struct CanvasTreeMenuHooks
{
    std::function<void()> duplicateSelected;
};

inline CanvasTreeMenuHooks& GetCanvasTreeMenuHooks()
{
    static CanvasTreeMenuHooks hooks;
    return hooks;
}
