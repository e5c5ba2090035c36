// The timeline-group part of the object-data nodes, kept in a file of its own since the
// timeline group's header and the stage's headers cannot meet in one file.
#pragma once

#include <vector>

class VNodeOutput;
class VXObject;

// Engaged and the grace-period switch into the outputs named for them; false when the object
// is no timeline group.
bool ReadTimelineGroupData(VXObject* object, const std::vector<VNodeOutput*>& outputs);
// Writes both flags where they differ; false when the object is no timeline group.
bool WriteTimelineGroupData(VXObject* object, bool engaged, bool gracePeriod);
