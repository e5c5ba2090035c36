// The GDTF description ("description.xml") of a layer's, a timeline's or a timeline group's
// DMX channels: one fixture type with the single geometry "MediaServerLayer" and one DMX mode
// "Standard".
#pragma once

#include "dmx/export/GdtfSnapshot.h"

#include <map>
#include <string>

// A registry of names seen in one export: the first sighting gives the name unchanged, the
// n-th gives "name n" (Red, Red 2, Red 3), passing over a numbered name already taken.
using GdtfNameRegistry = std::map<std::string, int>;
std::string MakeUniqueName(GdtfNameRegistry& registry, const std::string& name);

// The whole file text: the XML declaration line, then the printed document. fixtureTypeId
// is the fixture type's UUID text.
std::string BuildLayerGdtfDescription(const LayerDmxSnapshot& layer, const std::string& fixtureTypeId);
std::string BuildTimelineGdtfDescription(const TimelineDmxSnapshot& timeline, const std::string& fixtureTypeId);

// The package's base name: "Vorexa@" and the timeline or group name, or the layer's timeline
// name, "@" and the layer name (each made safe for a file name).
std::string GdtfPackageBaseName(const LayerDmxSnapshot& layer);
std::string GdtfPackageBaseName(const TimelineDmxSnapshot& timeline);
