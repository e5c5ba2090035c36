// Operations that change many elements of a timeline at once: the element filter, deleting the
// selection, removing and reordering lanes, making room for a new layer, inserting and
// removing time, and handing a dropped item to the layers' reference variables.
#include "timeline/VXTimeline.h"

void VXTimeline::ApplyElementFilter() {}
int VXTimeline::DeleteSelected(std::vector<int>) { return 0; }
void VXTimeline::RemoveLane(int) {}
void VXTimeline::MoveLane(int, int) {}
bool VXTimeline::MakeRoomForLayer(float*, int*, float*, bool, bool) { return true; }
bool VXTimeline::CanShiftLanes(float) const { return true; }
void VXTimeline::InsertTime(float*, float*) {}
void VXTimeline::AssignItemToLayers(VDragDropItem*, const std::vector<VLayer*>&) {}
void VXTimeline::AssignToLayers(VDragDropItem*, int) {}
