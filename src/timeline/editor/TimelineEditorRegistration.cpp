#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/editor/TimelineManager.h"

void RegisterTimelineManager(Registrar&) {}

void UnregisterTimelineManager() {}
