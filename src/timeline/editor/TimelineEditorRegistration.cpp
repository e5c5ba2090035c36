#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/util/AppHooks.h"
#include "core/wiring/Registrar.h"
#include "timeline/ElementSettings.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "timeline/editor/TimelinesWindow.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"

void RegisterTimelineManager(Registrar& r)
{
    RegisterTimelineManagerParts(r);
    RegisterTimelineObjectUndo(r);
    RegisterTimelinesWindow(r);
    // Window registry entry 19, the editor of the focused timeline.
    r.WindowBody(Window_TimelineEditor, [] { DrawTimelineEditor(); });
    // Step 6 of the tool windows pass: the node window of every layer of the focused timeline
    // whose window is open, with the pass's spacing while the timeline has layers.
    ToolWindowStepSlots& layers = ToolWindowStep(6);
    layers.draw = [] { DrawFocusedTimelineLayerWindows(); };
    layers.active = [] {
        TimelineManager* m = GetTimelineManager();
        VXTimeline* t = m ? m->GetFocusedTimeline() : nullptr;
        return t && !t->Layers.Items().empty();
    };

    // The tool windows of the timelines.
    r.WindowBody(kCueListWindow, [] { DrawCueBrowser(); });
    r.WindowBody(kIndexManagerWindow, [] { DrawAssetIndexManager(); });
    r.WindowBody(kTimecodeMonitorWindow, [] { DrawTimecodeMonitor(); });
    GetAppHooks().drawVideoPlaybackSection = [] { DrawVideoPlaybackPerformance(); };
    GetMultiObjectEditHooks().timelinePanel = [](VXTimeline& timeline, VXTimelineGroup* group) {
        timeline.DrawProperties(group);
    };
    // Markers are not fired by a playhead the operator drags over them in the time bar.
    GetTimelineElementHooks().playheadDragged = [] { return IsEditorPlayheadDragged(); };
}

void UnregisterTimelineManager()
{
    ToolWindowStep(6) = ToolWindowStepSlots{};
    GetAppHooks().drawVideoPlaybackSection = nullptr;
    GetMultiObjectEditHooks().timelinePanel = nullptr;
    GetTimelineElementHooks().playheadDragged = nullptr;
    UnregisterTimelineManagerParts();
}
