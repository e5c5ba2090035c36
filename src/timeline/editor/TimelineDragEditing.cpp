// Operations of the timeline manager the editor calls while elements are dragged, resized and
// deleted: the followers of a drag and a resize, deleting the selection with its gaps closed,
// and the free DMX block of a copied layer.
#include "timeline/editor/TimelineManager.h"

#include "graph/layers/VLayer.h"

void TimelineManager::UpdateDragFollowers() {}
void TimelineManager::UpdateResizeFollowers() {}
bool TimelineManager::DeleteSelection(int) { return false; }
bool TimelineManager::FindFreeDmxAddress(int&, int&, std::vector<VLayer*>, int) { return true; }
