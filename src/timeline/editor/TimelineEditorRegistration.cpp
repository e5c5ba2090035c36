#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelinesWindow.h"
#include "ui/WindowRegistry.h"

TimelineAppSeams& GetTimelineAppSeams()
{
    static TimelineAppSeams seams;
    return seams;
}

void RegisterTimelineManager(Registrar& r)
{
    RegisterTimelineManagerParts(r);
    RegisterTimelineObjectUndo(r);
    RegisterTimelinesWindow(r);
    // Window registry entry 19, the editor of the focused timeline.
    r.WindowBody(Window_TimelineEditor, [] { DrawTimelineEditor(); });
    GetTimelineAppSeams().drawLayerNodeWindows = [] { DrawFocusedTimelineLayerWindows(); };
}

void UnregisterTimelineManager()
{
    GetTimelineAppSeams() = TimelineAppSeams{};
    UnregisterTimelineManagerParts();
}
