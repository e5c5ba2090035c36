// The timeline manager's answers to the node graph's VX Object pins: the groups with their
// timelines, sections, layers and markers, the timeline that owns an element, and the object a
// typed removal announces.
#pragma once

#include "core/util/ObjectHousekeeping.h"

class VXObject;

// The object a typed removal announces: a timeline, group, layer, marker or section, a stage
// object, canvas or device, or an asset; null for any other payload.
VXObject* ObjectOfTypedRemoval(const RemovalPayload& payload);

void BindObjectPinSources();
void UnbindObjectPinSources();
