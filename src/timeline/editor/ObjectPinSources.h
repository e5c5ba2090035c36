// The timeline manager's answers to the node graph's VX Object pins: the groups with their
// timelines, sections, layers and markers, the timeline that owns an element, and the object a
// typed removal announces.
#pragma once

void BindObjectPinSources();
void UnbindObjectPinSources();
