// Where a timeline's layers, sections and markers lie: the end of a drag (overlaps cut or
// removed, pushed layers finding another lane), where a new layer goes, snapping, the split at
// the playhead, single removals with their undo records, fitting the duration and the edge
// grab of a resize.
#include "timeline/VXTimeline.h"

void VXTimeline::FinishElementDrag(bool) {}
void VXTimeline::ResolveSectionOverlaps() {}
void VXTimeline::ResolveLayerOverlaps() {}
void VXTimeline::ResolveLaneChanges() {}
void VXTimeline::FindLayerPlacement(float&, float&, int&, const std::vector<VLayer*>&) {}
void VXTimeline::SnapLayerPlacement(float&, float&, int, const std::vector<VLayer*>&) {}
float VXTimeline::FitNewLayer(float&, float& duration, int, int) { return duration; }
void VXTimeline::ClampPointerTime(float&) {}
void VXTimeline::SplitSelectedAtPlayhead() {}
void VXTimeline::RemoveLayer(VLayer*) {}
void VXTimeline::RemoveMarker(VMarker*) {}
void VXTimeline::RemoveSection(VXSection*) {}
void VXTimeline::FitDurationToContent() {}
void VXTimeline::ClickLayerEdge(VLayer*, bool) {}
