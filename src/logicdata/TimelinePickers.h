// The settings combos of the nodes that name a timeline or a layer: "None", then every timeline
// of every group of the timeline manager in group order (or a timeline's layers in its layer
// order), the current choice highlighted.
#pragma once

class VLayer;
class VXTimeline;

// True when the user picked an item this frame; picked is then the choice (null for "None").
bool TimelinePickCombo(const char* label, VXTimeline* current, VXTimeline*& picked);
bool LayerPickCombo(const char* label, VXTimeline& timeline, VLayer* current, VLayer*& picked);
