#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"

void RegisterTimelineManager(Registrar& r)
{
    RegisterTimelineObjectUndo(r);
}

void UnregisterTimelineManager() {}
