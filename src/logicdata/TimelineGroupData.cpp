#include "logicdata/TimelineGroupData.h"

#include "graph/pins/VNodeInputOutput.h"
#include "logicdata/ObjectDataPins.h"
#include "timeline/VXTimelineGroup.h"

bool ReadTimelineGroupData(VXObject* object, const std::vector<VNodeOutput*>& outputs)
{
    auto* group = dynamic_cast<VXTimelineGroup*>(object);
    if (!group) return false;
    for (VNodeOutput* out : outputs)
    {
        if (!out) continue;
        if (out->name == "Engaged") objectdata::WriteBoolean(out, group->Engaged.current);
        else if (out->name == "Enabled grace period") objectdata::WriteBoolean(out, group->eGrace.current);
    }
    return true;
}

bool WriteTimelineGroupData(VXObject* object, bool engaged, bool gracePeriod)
{
    auto* group = dynamic_cast<VXTimelineGroup*>(object);
    if (!group) return false;
    if (group->Engaged.current != engaged) group->Engaged.SetSilently(engaged);
    if (group->eGrace.current != gracePeriod) group->eGrace.SetSilently(gracePeriod);
    return true;
}
