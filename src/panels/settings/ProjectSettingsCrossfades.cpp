#include "panels/settings/ProjectSettingsCrossfades.h"

#include "core/object/UndoController.h"
#include "layers/VLayer.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

namespace
{
template <class Apply>
void ForEveryTimeline(Apply apply)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    for (VXTimelineGroup* group : manager->Groups.Items())
        if (group)
            for (VXTimeline* timeline : group->Timelines.Items())
                if (timeline) apply(*timeline);
    if (open) undo->EndTransaction(true);
}
}  // namespace

void ApplyCrossfadeToAllLayers(float seconds)
{
    ForEveryTimeline([seconds](VXTimeline& t) {
        for (VLayer* layer : t.Layers.Items())
            if (layer) layer->CrossingFade.Set(seconds, PropFlag_Edit);
    });
}

void ApplyCrossfadeToAllSections(float seconds)
{
    ForEveryTimeline([seconds](VXTimeline& t) {
        for (VXSection* section : t.GetSections(false))
            if (section) section->CrossFadeTime.Set(seconds, PropFlag_Edit);
    });
}
