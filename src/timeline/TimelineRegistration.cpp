#include "timeline/TimelineRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/VXTimelineGroup.h"

void RegisterTimelines(Registrar& registrar)
{
    RegisterTimelineGroups(registrar);
}

void UnregisterTimelines()
{
    UnregisterTimelineGroups();
}
