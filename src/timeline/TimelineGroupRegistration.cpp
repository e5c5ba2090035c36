// What the timeline groups plug into the program: their panel's list of groups comes from the
// timeline manager.
#include "timeline/VXTimelineGroup.h"

#include "timeline/editor/TimelineManager.h"

void RegisterTimelineGroups(Registrar&)
{
    GetTimelineGroupHooks().allGroups = [] {
        const TimelineManager* manager = GetTimelineManager();
        return manager ? manager->Groups.Items() : std::vector<VXTimelineGroup*>{};
    };
}

void UnregisterTimelineGroups() { GetTimelineGroupHooks().allGroups = nullptr; }
