#include "timeline/TimelineRegistration.h"

#include "core/wiring/Registrar.h"

void RegisterTimelines(Registrar&) {}

void UnregisterTimelines() {}
