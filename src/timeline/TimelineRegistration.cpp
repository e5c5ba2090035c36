#include "timeline/TimelineRegistration.h"

#include "core/wiring/Registrar.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManagerSeams.h"

void RegisterTimelines(Registrar& registrar)
{
    RegisterTimelineGroups(registrar);
    RegisterTimelineModelSeams(registrar);
}

void UnregisterTimelines()
{
    UnregisterTimelineModelSeams();
    UnregisterTimelineGroups();
}
