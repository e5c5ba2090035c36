// Makers of timeline objects with the id rules of creation from JSON: a fresh id inside a
// creation scope (paste, template, import), the pending id while ids are deferred, otherwise
// the stored "VXId" or the pending id with the stored 16-letter key. An element without a
// reference is not made.
#pragma once

#include "core/object/VXObject.h"

class VLayer;
class VMarker;
class VXSection;
class VXTimeline;
class VXTimelineOffsetContainer;

// Each reads the element's JSON unless reading is suppressed; null when the element carries
// no reference. The element is not yet on the timeline. (Lanes: CreateLaneFromJson.)
VXSection* CreateSectionFromJson(const JsonValue& json, VXTimeline* timeline);
VMarker* CreateMarkerFromJson(const JsonValue& json, VXTimeline* timeline);
// The layer also takes its built-in variables from what it read.
VLayer* CreateLayerFromJson(const JsonValue& json, VXTimeline* timeline);
VXTimelineOffsetContainer* CreateOffsetContainerFromJson(const JsonValue& json);

// A layer made from JSON inside a creation scope of its own: always a fresh id, the old
// reference remapped while the scope lasts (DMX patch application, content paste).
VLayer* CreateLayerFromJsonRemapped(const JsonValue& json, VXTimeline* timeline);
