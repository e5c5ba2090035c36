// The front panel's overview facts: copied on the main thread, read by the page feed.
#include "app/FrontPanelFacts.h"

#include "app/project/ProjectManager.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <atomic>
#include <mutex>

namespace
{
std::mutex gLock;
LcdOverviewFacts gFacts;
bool gPublished = false;
std::atomic<bool> gWanted{false};
}  // namespace

LcdOverviewFacts CollectFrontPanelFacts()
{
    LcdOverviewFacts facts;
    const MachineEntry* local = GetLocalMachine();
    if (!local) return facts;
    facts.hasLocalMachine = true;
    facts.machineName = local->MachineName();
    facts.dataAddress = local->DataAddr();
    facts.localRole = local->NodeRole();
    if (const auto& colour = GetAppHooks().localMachineColour)
        if (auto c = colour()) facts.colour = *c;
    if (const ProjectManager* pm = GetProjectManager()) facts.projectName = pm->projectName;
    facts.clusterEnabled = GetClusterLink().IsEnabled();
    if (TimelineManager* manager = GetTimelineManager())
    {
        facts.syncSessionActive = manager->SessionExists && manager->SessionExists();
        for (VXTimelineGroup* group : manager->Groups.Items())
        {
            if (!group) continue;
            std::vector<LcdTimelineFacts>& rows = facts.groups.emplace_back();
            for (VXTimeline* timeline : group->Timelines.Items())
            {
                if (!timeline) continue;
                LcdTimelineFacts& row = rows.emplace_back();
                row.name = timeline->Name.Text();
                row.playback = timeline->PlayState;
                row.synced = timeline->SyncRecord.valid != 0;
                row.hours = timeline->PlayheadTimecode.hours;
                row.minutes = timeline->PlayheadTimecode.minutes;
                row.seconds = timeline->PlayheadTimecode.seconds;
            }
        }
    }
    return facts;
}

void PublishFrontPanelFactsIfWanted()
{
    if (!gWanted.exchange(false)) return;
    LcdOverviewFacts facts = CollectFrontPanelFacts();
    std::lock_guard lock(gLock);
    gFacts = std::move(facts);
    gPublished = true;
}

bool ReadFrontPanelFacts(LcdOverviewFacts& facts)
{
    gWanted = true;
    std::lock_guard lock(gLock);
    if (!gPublished) return false;
    facts = gFacts;
    return true;
}
