#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelinesWindow.h"

void RegisterTimelineManager(Registrar& r)
{
    RegisterTimelineManagerParts(r);
    RegisterTimelineObjectUndo(r);
    RegisterTimelinesWindow(r);
}

void UnregisterTimelineManager()
{
    UnregisterTimelineManagerParts();
}
