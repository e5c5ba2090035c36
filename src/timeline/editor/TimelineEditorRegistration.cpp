#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/util/AppHooks.h"
#include "core/wiring/Registrar.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelineToolWindows.h"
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

    // The tool windows of the timelines, and "Properties" until the main-window panels own it.
    r.WindowBody(kCueListWindow, [] { DrawCueBrowser(); });
    r.WindowBody(kIndexManagerWindow, [] { DrawAssetIndexManager(); });
    r.WindowBody(kTimecodeMonitorWindow, [] { DrawTimecodeMonitor(); });
    r.WindowBody(kPropertiesWindow, [] { DrawTimelinePropertiesWindow(); });
    GetAppHooks().drawVideoPlaybackSection = [] { DrawVideoPlaybackPerformance(); };
    GetMultiObjectEditHooks().timelinePanel = [](VXTimeline& timeline, VXTimelineGroup* group) {
        timeline.DrawProperties(group);
    };
}

void UnregisterTimelineManager()
{
    GetTimelineAppSeams() = TimelineAppSeams{};
    GetAppHooks().drawVideoPlaybackSection = nullptr;
    GetMultiObjectEditHooks().timelinePanel = nullptr;
    UnregisterTimelineManagerParts();
}
