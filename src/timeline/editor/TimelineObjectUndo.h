// Undo and redo of the creation and removal of timeline objects: where each kind lives (its
// timeline, its group, the manager) and what is re-sorted or re-focused afterwards.
#pragma once

#include "core/util/ObjectHousekeeping.h"

#include <rapidjson/fwd.h>

class Registrar;
using JsonValue = rapidjson::Value;

// False when "VXId" or "VXType" is missing; true otherwise (kinds it does not know included).
bool RemoveTimelineObjectForUndo(const JsonValue& data);
// False for an unknown kind, or when a layer, marker or section names no timeline.
bool CreateTimelineObjectForUndo(const JsonValue& data);

class VXTimeline;

// Layers, markers and sections whose making was undone stay alive outside their timeline for a
// redo; when the timeline itself goes they go first (announced), since they would keep pointing
// at it. Every remover of a timeline calls this before it deletes the timeline.
void RemoveElementsKeptForRedo(VXTimeline& timeline);

// Layers and markers kept for a redo let go of an object that is being removed, as placed
// ones do.
void TellKeptElementsOfRemoval(const RemovalPayload& payload);

// The undo handlers of timelines, groups, lanes, layers, markers and sections.
void RegisterTimelineObjectUndo(Registrar& registrar);
