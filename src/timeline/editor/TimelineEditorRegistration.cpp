#include "timeline/editor/TimelineEditorRegistration.h"

#include "core/wiring/Registrar.h"

void RegisterTimelineManager(Registrar&) {}

void UnregisterTimelineManager() {}
